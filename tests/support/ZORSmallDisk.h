// A small tmpfs mounted on an empty directory for the length of a scope, so
// that a test can fill the disk under the library. The Unix mount program
// that mounts it cannot be waited for: its effect is polled through a marker
// file that the mount hides and the unmount shows again.
#ifndef ZOR_TESTS_SUPPORT_ZORSMALLDISK_H
#define ZOR_TESTS_SUPPORT_ZORSMALLDISK_H

#include <string>

namespace ZORTest {

class SmallDisk {
public:
    // windowsDir and unixDir name the same empty directory. mounted() is
    // false where the machine refuses the mount.
    SmallDisk(const std::string& windowsDir, const std::string& unixDir, unsigned kilobytes);
    // Unmounts (the filler goes with the tmpfs).
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return isMounted; }
    // Takes every free byte with a filler file; true when none is left.
    bool fill() const;
    // Deletes the filler; true when it is gone.
    bool makeRoom() const;

private:
    std::string marker() const { return windowsDir + "\\mount-marker"; }
    std::string filler() const { return windowsDir + "\\filler"; }

    const std::string windowsDir;
    const std::string unixDir;
    bool isMounted = false;
};

}  // namespace ZORTest

#endif
