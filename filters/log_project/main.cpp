// log-project FIRST_LOG BACKWARD_LOG CHOICE_LOG
#include "log_project.h"
#include "program_table.h"

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_LOG_PROJECT, FILTER_BODY_OF(log_project)); }
