/*
 * Tells whether a text equals, case included, one of the entry names that the SDK header's list is
 * expanded into at compile time.
 */
#include "EntryNames.h"

#include <JMUsbDll.h>

namespace jmsim {
namespace {
#define JMSIM_ENTRY_NAME(group, optional, ReturnType, Name, Parameters) #Name,
constexpr std::string_view kEntryNames[] = {JMUSB_SDK_ENTRIES(JMSIM_ENTRY_NAME)};
#undef JMSIM_ENTRY_NAME
}  // namespace

bool IsEntryName(std::string_view name) noexcept {
    for (std::string_view entry : kEntryNames) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

}  // namespace jmsim
