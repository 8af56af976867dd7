// dlopen wrapper.
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace platform
{

// Owns one dlopen handle for the object's lifetime: Open lets go of an earlier library before
// loading the next, Symbol looks names up through the handle, and destruction closes it. Failures
// store a message in error_. An address got from Symbol may dangle once the handle is closed or
// replaced.
DynamicLibrary::~DynamicLibrary()
{
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        // The held library has to go before its handle is overwritten, or nothing could close it
        // any more.
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::Open(const std::string& path)
{
    Close();
    path_ = path;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
    {
        const char* e = dlerror();
        error_ = e ? e : "cannot load the library";
        return false;
    }
    error_.clear();
    return true;
}

void DynamicLibrary::Close()
{
    if (handle_ != nullptr)
    {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (handle_ == nullptr)
    {
        error_ = "library not loaded";
        return nullptr;
    }
    // Discards an older loader message, so the text read after a failed dlsym belongs to this
    // lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr)
    {
        const char* e = dlerror();
        error_ = e ? e : std::string("symbol not found: ") + name;
    }
    return address;
}

} // namespace platform
