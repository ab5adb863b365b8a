// The filter driver loop, shared by every filter program.
#include "runtime/filter_driver.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

StreamContext program_context;
std::uint8_t input_buffers[FILTER_MAX_INPUTS][STREAM_BUFFER_SIZE];
std::uint8_t output_buffer[STREAM_BUFFER_SIZE];
std::FILE* input_files[FILTER_MAX_INPUTS];
std::FILE* output_file;

// True when `path` is an existing regular file that is one of the open
// inputs (same device and inode, so hard links count): opening it with "wb"
// would empty that input before it is read.
bool names_an_input(const char* path, int input_count) {
    struct stat target;
    if (stat(path, &target) != 0 || !S_ISREG(target.st_mode))
        return false;
    for (int i = 0; i < input_count; ++i) {
        struct stat input;
        if (fstat(fileno(input_files[i]), &input) == 0 && input.st_dev == target.st_dev &&
            input.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Reads the next block of an input into its channel; false when the read
// failed.
bool refill(Channel* channel, std::FILE* file, std::uint8_t* buffer) {
    const auto n = static_cast<std::uint32_t>(std::fread(buffer, 1, STREAM_BUFFER_SIZE, file));
    stream_deliver(channel, buffer, n);
    return !std::ferror(file);
}

// Writes the filled part of the output window; false when the write failed.
bool flush(const Channel* out) {
    // The low 32 bits of the two addresses give the exact count: a window
    // holds at most STREAM_BUFFER_SIZE bytes.
    const auto k = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(out->cur)) -
                   static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(out->base));
    return k == 0 || std::fwrite(out->base, 1, k, output_file) == k;
}

// True when the open input is a folder. Opening one for reading succeeds,
// but it holds no bytes to read; a body that never reads that input (a log
// that is not needed) would otherwise finish as if the folder were a file.
bool is_a_folder(std::FILE* file) {
    struct stat opened;
    return fstat(fileno(file), &opened) == 0 && S_ISDIR(opened.st_mode);
}

int close_files(int input_count, int status) {
    for (int i = 0; i < input_count; ++i)
        std::fclose(input_files[i]);
    if (std::fclose(output_file) != 0)
        status = STATUS_IO; // the last piece never reached the file
    return status;
}

} // namespace

int filter_main(int argc, char** argv, const FilterProgram& program, StreamBody body) {
    if (argc < program.fewest_argc)
        return STATUS_USAGE;
    // Before any file is opened: the runtime's stack, and the heap of the
    // streams, must fit under the limits. The filters say nothing of it, as of
    // every failure; the status tells.
    if (stream_reserve_stack() != STREAM_RESERVED)
        return STATUS_STACK;

    const int inputs = program.input_count;
    for (int i = 0; i < inputs; ++i) {
        input_files[i] = std::fopen(argv[1 + i], "rb");
        if (input_files[i] == nullptr || is_a_folder(input_files[i]))
            return STATUS_INPUT;
        // Unbuffered as well: each refill is one read straight into the
        // input's window, and the stream allocates no buffer of its own.
        std::setvbuf(input_files[i], nullptr, _IONBF, 0);
    }
    const char* output_name = argv[1 + inputs];
    if (names_an_input(output_name, inputs))
        return STATUS_OUTPUT;
    output_file = std::fopen(output_name, "wb");
    if (output_file == nullptr)
        return STATUS_OUTPUT;
    // The driver hands over whole windows: unbuffered, each window reaches the
    // file as one write of exactly its size.
    std::setvbuf(output_file, nullptr, _IONBF, 0);

    StreamContext* context = &program_context;
    next_stack = stream_create(context, next_stack);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    stream_set_window(out, output_buffer, STREAM_BUFFER_SIZE);

    for (;;) {
        context->body = body;
        const int code = stream_resume(context);

        int input = 0;
        while (input < inputs && program.input_channels[input] != code)
            ++input;
        if (input < inputs) {
            if (refill(stream_channel(context, code), input_files[input], input_buffers[input]))
                continue;
            // The body would take the failure for the end of that input, and
            // what it wrote from then on could differ from the true output.
            // What it has written so far came from the bytes read before:
            // that part goes out, and the run ends there.
            flush(out);
            return close_files(inputs, STATUS_IO);
        }

        if (!flush(out))
            return close_files(inputs, STATUS_IO);
        if (code == CHANNEL_OUT) {
            stream_set_window(out, output_buffer, STREAM_BUFFER_SIZE);
            continue;
        }
        break; // YIELD_DONE, or a code this program does not serve
    }

    return close_files(inputs, context->status);
}
