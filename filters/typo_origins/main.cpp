// typo-origins TEXT ORIGIN_LOG
#include "program_table.h"
#include "typo_origins.h"

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_ORIGINS, FILTER_BODY_OF(typo_origins)); }
