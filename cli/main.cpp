#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"MV215 PST command line: service and firmware download for CDMA terminals"};
    app.set_version_flag("--version", std::string("mv215pst-cli ") + PST_VERSION);
    CLI11_PARSE(app, argc, argv);
    return 0;
}
