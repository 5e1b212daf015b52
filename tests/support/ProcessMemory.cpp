/*
 * Reads the process's own memory figures from Linux proc and sysfs files: the mapping that holds
 * an address with its name and VmFlags, the resident bytes, and whether transparent huge pages are
 * set to anything but never.
 */
#include "support/ProcessMemory.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace vantor::test {

TMapping MappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    TMapping found;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        std::istringstream fields(line);
        // Only a mapping's header line parses as two hex numbers joined by a dash; the next header
        // after a match ends the search, so VmFlags comes from the matched block.
        if (fields >> std::hex >> from >> dash >> to && dash == '-') {
            if (found.found) break;
            found.found = from <= at && at < to;
            if (found.found) {
                std::string perms, offset, device, inode;
                fields >> perms >> offset >> device >> inode;
                std::getline(fields >> std::ws, found.name);
            }
        } else if (found.found && line.rfind("VmFlags:", 0) == 0) {
            // The trailing space puts a space after every flag, the last included.
            found.vmFlags = line.substr(8) + " ";
        }
    }
    return found;
}

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    // The second field counts resident pages; an unreadable file leaves it 0.
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool SystemOffersLargePages() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    // The bracketed word is the active mode, as in "always [madvise] never".
    return std::getline(setting, line) && line.find("[never]") == std::string::npos;
}

} // namespace vantor::test
