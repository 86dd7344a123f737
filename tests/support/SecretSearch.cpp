/*
 * Walks the process's own address space region by region and counts the places that match the
 * secret. Each character of memory is masked for the comparison, rather than the secret unmasked,
 * so the search makes no plain copy that it would then find.
 */
#include "SecretSearch.h"

#include <windows.h>

namespace testsupport {

int CopiesInMemory(const wchar_t* masked, std::size_t length, wchar_t mask) {
    if (length == 0) {
        return 0;
    }
    int copies = 0;
    MEMORY_BASIC_INFORMATION region{};
    const auto* address = static_cast<const unsigned char*>(nullptr);
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    while (::VirtualQuery(address, &region, sizeof region) == sizeof region) {
        // Touching a guard page raises an exception, so those are passed over; MEM_PRIVATE leaves
        // out program images and mapped files.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE && (region.Protect & readable) != 0 &&
            (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0) {
            const auto* text = static_cast<const wchar_t*>(region.BaseAddress);
            const std::size_t count = region.RegionSize / sizeof(wchar_t);
            for (std::size_t i = 0; i + length <= count; ++i) {
                std::size_t matched = 0;
                while (matched < length && (text[i + matched] ^ mask) == masked[matched]) {
                    ++matched;
                }
                // Overlapping places count separately: "aa" is found twice in "aaa".
                copies += matched == length ? 1 : 0;
            }
        }
        const auto* next = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) {
            break;
        }
        address = next;
    }
    return copies;
}

}  // namespace testsupport
