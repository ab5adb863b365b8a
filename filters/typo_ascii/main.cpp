// typo-ascii TEXT ASCII
#include "program_table.h"
#include "typo_ascii.h"

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_ASCII, typo_ascii::filter_body); }
