#include "line_settings.h"

namespace plcsim {

std::string Describe(const LineSettings& settings) {
    std::string framing =
        std::to_string(settings.dataBits) + settings.parity + std::to_string(settings.stopBits);
    if (settings.baud == 0) {
        return framing;
    }
    return std::to_string(settings.baud) + " baud " + framing;
}

bool SameLine(const LineSettings& own, const LineSettings& host) {
    if (own.baud != 0 && host.baud != own.baud) {
        return false;
    }
    if (host.stopBits != own.stopBits) {
        return false;
    }
    const bool dataBitsMatch =
        host.dataBits == own.dataBits || (host.dataBits == 8 && own.dataBits == 7);
    const bool parityMatches =
        host.parity == own.parity || (host.parity == 'N' && own.parity == 'E');
    return dataBitsMatch && parityMatches;
}

}  // namespace plcsim
