// typo-restore TEXT BACKWARD_LOG CHOICE_LOG OUTPUT
#include "program_table.h"
#include "typo_restore.h"

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_RESTORE, FILTER_BODY_OF(typo_restore)); }
