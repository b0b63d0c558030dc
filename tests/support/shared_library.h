// A host-loaded library, opened from a path and bound by decorated names as the host binds it.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

class SharedLibrary {
  public:
    explicit SharedLibrary(const std::filesystem::path& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("cannot load library: ") + dlerror());
        }
    }
    ~SharedLibrary() { dlclose(handle_); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The export named `decorated`, as a pointer to the function type F.
    template <typename F>
    F* Bind(const char* decorated) const {
        void* symbol = dlsym(handle_, decorated);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing export ") + decorated);
        }
        return reinterpret_cast<F*>(symbol);
    }

    // Binds `pointer` to the export named `decorated`, as a pointer of the pointer's own type.
    template <typename P>
    void BindTo(const char* decorated, P& pointer) const {
        pointer = Bind<std::remove_pointer_t<P>>(decorated);
    }

  private:
    void* handle_;
};
