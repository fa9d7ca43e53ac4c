// Writes a valid signed configuration file into a configuration directory,
// so that an instance configured with the same directory, product id and
// application name counts as registered (state 1) without a server.
//
//   zor_write_config.exe DIR PRODUCTID APPNAME CLIENTID [KEY=VALUE ...]
//
// Each KEY=VALUE is a server setting as a reply's CONFIG section carries it
// ("FEATLISTLIMIT=100000", "FILESIZETHRESHOLD=1000000", "BACKOFF=2",
// "DISABLED=1", ...). Older configuration files of the same product and
// application are replaced. Prints the name of the file written.
#include <cstdio>
#include <string>

#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORFileUtil.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: zor_write_config DIR PRODUCTID APPNAME CLIENTID [KEY=VALUE ...]\n");
        return 2;
    }
    try {
        const std::string dir = ZORFileUtil::normalizePath(argv[1]);
        if (dir.empty() || !ZORFileUtil::isDirectory(dir)) {
            std::fprintf(stderr, "not a directory: %s\n", argv[1]);
            return 1;
        }
        const ZORSDKSettings settings;
        ZORConfigFile file(&settings, dir, argv[2], argv[3]);
        file.load();
        if (!file.setClientId(argv[4])) {
            std::fprintf(stderr, "client id refused: %s\n", argv[4]);
            return 1;
        }
        for (int i = 5; i < argc; ++i) {
            const std::string setting = argv[i];
            const std::string::size_type eq = setting.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "not KEY=VALUE: %s\n", argv[i]);
                return 2;
            }
            if (!file.applyServerSetting(setting.substr(0, eq) + ":", setting.substr(eq + 1)))
                std::fprintf(stderr,
                             "setting not applied (unknown key, bad value or no "
                             "change): %s\n",
                             argv[i]);
        }
        if (!file.save()) {
            std::fprintf(stderr, "the configuration file could not be written in %s\n",
                         dir.c_str());
            return 1;
        }
        std::printf("%s\n", file.getFileName().c_str());
        return 0;
    } catch (...) {
        std::fprintf(stderr, "failed\n");
        return 1;
    }
}
