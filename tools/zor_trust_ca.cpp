// Adds a CA certificate to the trusted root store of the local machine, so
// that TLS connections to a server whose certificate it signed pass the
// ordinary certificate checks. Used by the test set-up on its private Wine
// prefix; running it again with the same certificate changes nothing.
//
//   zor_trust_ca.exe CA.der
//
// The path may be a Windows path or a Unix path (read through drive Z:).
// Prints "zor_trust_ca: trusted <subject>" on success.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string windowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        path = "Z:" + path;
    }
    return path;
}

// The system store, closed when the owner goes.
struct Store {
    HCERTSTORE handle;
    ~Store() {
        if (handle != nullptr)
            ::CertCloseStore(handle, 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zor_trust_ca CA.der\n");
        return 2;
    }
    const std::string path = windowsPath(argv[1]);
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "zor_trust_ca: cannot read %s\n", path.c_str());
        return 1;
    }
    if (der.empty()) {
        std::fprintf(stderr, "zor_trust_ca: no certificate in %s\n", path.c_str());
        return 1;
    }

    Store root{
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root")};
    if (root.handle == nullptr) {
        std::fprintf(stderr, "zor_trust_ca: cannot open the Root store (%lu)\n", ::GetLastError());
        return 1;
    }
    PCCERT_CONTEXT added = nullptr;
    if (!::CertAddEncodedCertificateToStore(root.handle, X509_ASN_ENCODING, der.data(),
                                            static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
        std::fprintf(stderr, "zor_trust_ca: the certificate was not added (%lu)\n",
                     ::GetLastError());
        return 1;
    }
    char subject[256] = {0};
    ::CertGetNameStringA(added, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, subject,
                         sizeof(subject));
    ::CertFreeCertificateContext(added);
    std::printf("zor_trust_ca: trusted %s\n", subject);
    return 0;
}
