// typo-ascii TEXT ASCII
#include "program_table.h"
#include "typo_ascii.h"

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_ASCII, FILTER_BODY_OF(typo_ascii)); }
