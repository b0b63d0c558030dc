#include "platform.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char kParentFolder[] = "../";
const char kPathSeparator = '/';
const char kLibrarySuffix[] = ".so";

void* LoadLibraryFile(const std::string& path, std::string& error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
    }
    return library;
}

void* FindExport(void* library, const char* name) {
    return dlsym(library, name);
}

void UnloadLibrary(void* library) {
    dlclose(library);
}

bool EnterFolder(const std::string& folder, std::string& error) {
    if (chdir(folder.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::string PortNote(const std::string& port) {
    struct stat device {};
    if (stat((kParentFolder + port).c_str(), &device) != 0) {
        return std::string("there is no ") + kParentFolder + port + " beside DF1.cfg";
    }
    return {};
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

void OnStopRequest(void (*handler)(int)) {
    struct sigaction stop {};
    stop.sa_handler = handler;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}
