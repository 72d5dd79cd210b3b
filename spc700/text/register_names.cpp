// The register names for other programs: the I/O registers by address, the DSP's by number.
#include "register_names.h"

#include "spc700/format.h"

namespace spc700 {

const char* io_register_name(std::uint16_t address) {
    if (!detail::is_io_address(address)) {
        return nullptr;
    }
    return detail::io_register_names[address - detail::io_first].data();
}

const char* dsp_register_name(std::uint8_t number) {
    const std::string_view name = detail::dsp_register_names[number & detail::dsp_number_mask];
    return name.empty() ? nullptr : name.data();
}

} // namespace spc700
