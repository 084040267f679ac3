#include "res/StringResources.h"

#include <gtest/gtest.h>

namespace pst {
namespace {

TEST(StringResourcesTest, TitleStringsGiveTheToolTitle) {
    EXPECT_EQ(kToolTitle, "MV215 PST Tool");
    EXPECT_EQ(StringResource(159), kToolTitle);
    EXPECT_EQ(StringResource(174), kToolTitle);
}

TEST(StringResourcesTest, QuotedStringsAreExact) {
    struct Case {
        uint32_t id;
        std::string_view text;
    };
    const Case cases[] = {
        {101, "Tool list"},
        {129, "Tool list"},
        {131, "Tool list"},
        {133, "Error"},
        {134, "Serial port number error"},
        {135, "Baud rate error on serial port"},
        {136, "The serial port is repeatedly opened"},
        {137, "Failed to open the serial port"},
        {139, "Failed to modify the serial port configurations"},
        {140, "The operated serial port is not opened"},
        {141, "Failed to read the serial port"},
        {142, "Failed to write the serial port"},
        {143,
         "Failed to enable the serial port probably because it is\n occupied by some other "
         "software. Please change the \ncommunication port or close the software using "
         "the \nserial port"},
        {144, "Inadequate receive buffer size"},
        {145, "The lower layer reported the packet of zero in length"},
        {146, "Input too long data"},
        {147, "Operation timed out"},
        {148, "The card is offline"},
        {149, "Transmission errors"},
        {150, "The specified APP file doesn't exist"},
        {151, "The main control module is busy"},
        {152, "AT command execution error"},
        {153, "Memory request failed"},
        {154, "Download Password error"},
        {155, "The Flash Uart File does not exist"},
        {175, "Failed to write the serial port"},
        {176,
         "The FWT made no response, please check\n whether the FWT is out of order,\n and "
         "whether it is correctly\n connected to PC."},
        {177, "SPC code error occurs. Please enter a correct SPC code."},
        {178, "NV command execution failed."},
        {179, "Error! The NV entry to be modified is read-only!"},
        {180, "Error. No value is contained in the NV entry\nthat has been read."},
        {181, "Error! The operated NV entry does not exist!"},
        {182, "No free space to write new NV item."},
        {183, "Failed to allocate memory in the FWT."},
        {184, "Invalid  SPC Length"},
        {186, "NV operation error occurred."},
        {187, "The FWT can't identify the issued NV command."},
        {188, "NV command parameter error"},
        {189, "PRL fragment order error"},
        {190, "PRL data too long"},
        {191, "The PRL read buffer overflowed."},
        {192, "The PRL number that was read is inconsistent\nwith the expected one."},
        {193, "The PRL data of the FWT is invalid."},
        {196, "The FWT doesn't support this function."},
        {213, "DIAG error string"},
        {214, "DIAG error string"},
        {215, "DIAG error string"},
        {216, "DIAG error string"},
        {273, "Download Tool"},
        {274, "SysConfig"},
        {283, "About %s(&A)..."},
        {447, "输出窗口"},
        {448, "在线帮助"},
        {569, "Failed to initialize the COM library!"},
        {577, "Warning"},
        {57345, "Ready"},
    };
    for (const auto& c : cases) EXPECT_EQ(StringResource(c.id), c.text) << c.id;
}

TEST(StringResourcesTest, ResultCodesWithoutMeaningHaveNoString) {
    // The message of result code n is string 175 + n; codes 10, 19, 20 and 22 to 37 mean
    // nothing, and last-error code 5 has no message (string 138).
    for (uint32_t id : {0u, 138u, 185u, 194u, 195u, 197u, 212u, 217u, 1000u, 99999u}) {
        EXPECT_TRUE(StringResource(id).empty()) << id;
    }
    for (uint32_t n : {0u, 1u, 9u, 11u, 18u, 21u, 38u, 41u}) {
        EXPECT_FALSE(StringResource(175 + n).empty()) << n;
    }
}

TEST(StringResourcesTest, CommandPromptsAndPanesHaveTexts) {
    for (uint32_t id : {156u, 32750u, 32751u, 32772u, 32773u, 32774u, 32775u, 32776u, 32792u,
                        32793u, 57634u, 57635u, 57637u, 57643u, 57664u, 57665u, 57680u, 57681u}) {
        EXPECT_FALSE(StringResource(id).empty()) << id;
    }
}

}  // namespace
}  // namespace pst
