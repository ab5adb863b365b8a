// digraph-log TEXT BACKWARD_LOG
#include "digraph_log.h"
#include "program_table.h"

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_DIGRAPH_LOG, FILTER_BODY_OF(digraph_log)); }
