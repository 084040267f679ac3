#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "CoreCode/MainControl.h"
#include "logging/TextIds.h"
#include "servpara/MipPageModel.h"
#include "servpara/NamPageModel.h"
#include "servpara/OthersPageModel.h"

namespace pst {

// The sections of the two NAMs in a parameter file.
inline constexpr std::string_view kNamSections[NamPageModel::kNamCount] = {"NAM_0", "NAM_1"};

// Whether an import found a key of the MIP profile (not only general settings).
bool HoldsMipProfile(const ImportResult& result);

// The parameter pages between the terminal and a parameter file, as the window's tabs move
// them. A write reads the page first and loads the file on top, so that a key the file lacks
// keeps the terminal's value. Each runs under the device lock and throws the transfers'
// uint32_t codes; a file whose values the page refuses at the write (it changed since it was
// checked) throws kErrFileChanged and writes nothing.
class PageFileTransfer {
public:
    static constexpr uint32_t kErrFileChanged = text_id::PARAM_FILE_CHANGED;

    PageFileTransfer(MainControl& control, std::string spc)
        : m_control(control), m_spc(std::move(spc)) {}

    // Whether a write reads back every item it wrote (on by default).
    void SetVerify(bool verify) { m_verify = verify; }
    // The items of the last write that read back other than written; empty when all matched
    // or nothing was read back.
    const std::vector<uint16_t>& Mismatched() const { return m_mismatched; }

    void ReadNams(NamPageModel& model, const std::vector<size_t>& nams);
    // With the first profile in use in the "Profile" fields: the one a file describes.
    void ReadMip(MipPageModel& model);
    void ReadOthers(OthersPageModel& model);

    // The NAMs given, each read, loaded from the file and written, then the current NAM.
    void WriteNams(const std::string& file, const std::vector<size_t>& nams);
    // The file's profile, when it holds one, goes onto the first profile in use or becomes the
    // first; the shared secrets, which a file never holds, stay as the terminal has them.
    // True when a profile was written.
    bool WriteMip(const std::string& file);
    // Not the PRL, which has a step of its own.
    void WriteOthers(const std::string& file);
    // The file's CURR_NAM alone, as a NAM write ends; returns the value written.
    uint8_t WriteCurrentNam(const std::string& file);

private:
    // Each NAM given read from or written to the terminal, as its tab does.
    void MoveNams(NamPageModel& model, const std::vector<size_t>& nams, bool write);
    // Runs a write, then reads back what it wrote when asked to.
    template <class Write>
    void WriteAndVerify(const Write& write);

    MainControl& m_control;
    std::string m_spc;
    bool m_verify = true;
    std::vector<uint16_t> m_mismatched;
};

}  // namespace pst
