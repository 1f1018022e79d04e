#pragma once
// Records every SendInput call this program makes, by pointing the program's import of SendInput
// at a wrapper that records the call and passes it on.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace vantrel::win32_test {

class SendInputSpy {
public:
    // Returns false when the import was not found.
    static bool install() {
        auto* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SendInput"));
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             module->Name != 0; ++module) {
            for (auto* slot = reinterpret_cast<ULONG_PTR*>(base + module->FirstThunk); *slot != 0; ++slot) {
                if (reinterpret_cast<void*>(*slot) != real) continue;
                state().real = reinterpret_cast<decltype(&SendInput)>(real);
                DWORD old = 0;
                VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
                *slot = reinterpret_cast<ULONG_PTR>(&recording_send_input);
                VirtualProtect(slot, sizeof *slot, old, &old);
                return true;
            }
        }
        return false;
    }

    // The calls since the last take, each with its records.
    static std::vector<std::vector<INPUT>> take() {
        std::lock_guard lock(state().mutex);
        return std::exchange(state().calls, {});
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::vector<INPUT>> calls;
        decltype(&SendInput) real = nullptr;
    };
    static State& state() {
        static State value;
        return value;
    }
    static UINT WINAPI recording_send_input(UINT count, INPUT* inputs, int size) {
        {
            std::lock_guard lock(state().mutex);
            state().calls.emplace_back(inputs, inputs + count);
        }
        return state().real(count, inputs, size);
    }
};

}  // namespace vantrel::win32_test
