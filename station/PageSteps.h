#pragma once

#include <string>
#include <vector>

#include "CoreCode/MainControl.h"

namespace pst::station {

enum class Page { kNam, kMip, kOthers };

// The parameter steps of a job on a terminal, each as `params write` does it: the page read
// from the terminal (so keys the file lacks keep the terminal's values), the file on top,
// then written. They run under the device lock and throw the transfers' uint32_t codes.
class PageSteps {
public:
    PageSteps(MainControl& control, std::string spc) : m_control(control), m_spc(std::move(spc)) {}

    void Write(Page page, const std::string& file);
    void WritePrl(const std::string& file);
    // Reads the page back and compares it with its file key by key (keys left empty in the
    // file excepted): the keys whose values
    // differ, as "SECTION/KEY"; empty when the terminal holds the file.
    std::vector<std::string> Compare(Page page, const std::string& file);

private:
    // The page as the terminal holds it, saved into `out` in the parameter file form.
    bool Export(Page page, const std::string& out);

    MainControl& m_control;
    std::string m_spc;
};

}  // namespace pst::station
