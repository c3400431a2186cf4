// A Windows module's call of a system function sent to a test's own
// function instead, by rewriting the address the module's import table
// holds for it: the tests' way to act at an exact point of the library's
// work (a file closed, a read at an offset) without a pause or a race.
#pragma once

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace windows_test {

class ImportHook {
public:
    // Calls of `function`, imported by `module` from `dll`, go to
    // `replacement` until the hook goes; Original() still reaches the system.
    ImportHook(HMODULE module, const char *dll, const char *function, void *replacement)
    {
        slot_ = Find(module, dll, function);
        if (!slot_)
            throw std::runtime_error(std::string("the module imports no ") + dll + "!" + function);
        original_ = *slot_;
        if (!Set(replacement))
            throw std::runtime_error("the import table cannot be written");
    }
    ~ImportHook() { Set(original_); }
    ImportHook(const ImportHook &) = delete;
    ImportHook &operator=(const ImportHook &) = delete;

    template <typename Function>
    Function *Original() const
    {
        return reinterpret_cast<Function *>(original_);
    }

private:
    static void **Find(HMODULE module, const char *dll, const char *function)
    {
        auto *base = reinterpret_cast<unsigned char *>(module);
        if (!base)
            return nullptr;
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress == 0)
            return nullptr;
        for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); d->Name; ++d) {
            if (::lstrcmpiA(reinterpret_cast<const char *>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk)
                continue;
            const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
            auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) == 0)
                    return reinterpret_cast<void **>(&slots->u1.Function);
            }
        }
        return nullptr;
    }

    bool Set(void *address)
    {
        DWORD previous = 0;
        if (!::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &previous))
            return false;
        *slot_ = address;
        ::VirtualProtect(slot_, sizeof *slot_, previous, &previous);
        return true;
    }

    void **slot_ = nullptr;
    void *original_ = nullptr;
};

} // namespace windows_test
