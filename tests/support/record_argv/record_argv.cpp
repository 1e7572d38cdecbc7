// A stand-in for a program that another program starts: it records how it
// was started, then ends. The record goes to $KV_RECORD_ARGV_FILE (appended,
// one record per start, written whole), as NUL-terminated fields: the
// current folder, the number of arguments, then every argument from argv[0]
// on, then the number of variables named in $KV_RECORD_ARGV_ENV (names
// separated by ':') and each of them as NAME=value, or NAME alone when it is
// not set. Exit status: $KV_RECORD_ARGV_EXIT, else 0.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const char* file = std::getenv("KV_RECORD_ARGV_FILE");
    if (file != nullptr && *file != '\0') {
        char cwd[PATH_MAX];
        std::string record = getcwd(cwd, sizeof cwd) ? cwd : "?";
        record.push_back('\0');
        record += std::to_string(argc);
        record.push_back('\0');
        for (int i = 0; i < argc; ++i) {
            record += argv[i];
            record.push_back('\0');
        }
        std::vector<std::string> names;
        const char* env = std::getenv("KV_RECORD_ARGV_ENV");
        const std::string list = env ? env : "";
        for (size_t from = 0; from < list.size();) {
            size_t colon = list.find(':', from);
            if (colon == std::string::npos)
                colon = list.size();
            if (colon > from)
                names.push_back(list.substr(from, colon - from));
            from = colon + 1;
        }
        record += std::to_string(names.size());
        record.push_back('\0');
        for (const std::string& name : names) {
            const char* value = std::getenv(name.c_str());
            record += value ? name + "=" + value : name;
            record.push_back('\0');
        }
        // One write of an O_APPEND file: records of several starts never mix.
        const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, record.data(), record.size()) != ssize_t(record.size()))
            return 70;
        close(fd);
    }
    const char* code = std::getenv("KV_RECORD_ARGV_EXIT");
    return code ? std::atoi(code) : 0;
}
