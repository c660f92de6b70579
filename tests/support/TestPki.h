/*
 * Builds a throwaway certificate authority for TLS tests. The constructor makes a P-256 key and a
 * self-signed CA certificate, valid from an hour ago for a day, and writes it as PEM. Issue
 * creates a fresh key and a certificate signed by that CA for each request, then writes the
 * certificate and the unencrypted key to files named after the request's name. Serial numbers come
 * from one counter shared by the CA and every issued certificate, so the certificates of one
 * instance all have distinct serials.
 */
#pragma once

// A small certificate authority made by the test itself (OpenSSL, P-256 keys), for TLS
// tests: a CA, certificates it issues for given names and validity, written as PEM files.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace nocturna::testing {

class TestPki {
  public:
    struct Issued {
        std::filesystem::path cert;
        std::filesystem::path key;
    };

    struct Request {
        std::string name;               // the subject's common name and the files' stem
        std::string altNames;           // e.g. "IP:127.0.0.1,DNS:localhost"; empty for none
        // Offsets in seconds from the current time: a negative validFromSeconds puts the start in
        // the past, and a negative validToSeconds yields a certificate that has already expired.
        long validFromSeconds = -3600;  // relative to now
        long validToSeconds = 86400;
        bool client = false;  // a client certificate rather than a server's
    };

    // The initialiser list follows declaration order, so caKey_ and ca_ exist before the body
    // fills and signs the CA.
    TestPki(const std::filesystem::path& folder, const std::string& caName)
        : folder_(folder), caKey_(NewKey()), ca_(X509_new()) {
        std::filesystem::create_directories(folder_);
        Fill(ca_.get(), caName, caKey_.get(), -3600, 86400);
        // Setting the issuer equal to the subject makes the CA certificate self-signed.
        X509_set_issuer_name(ca_.get(), X509_get_subject_name(ca_.get()));
        Extend(ca_.get(), ca_.get(), NID_basic_constraints, "critical,CA:TRUE");
        Extend(ca_.get(), ca_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        X509_sign(ca_.get(), caKey_.get(), EVP_sha256());
        caFile_ = folder_ / (Stem(caName) + "-ca.pem");
        WriteCert(caFile_, ca_.get());
    }

    const std::filesystem::path& CaFile() const { return caFile_; }

    Issued Issue(const Request& request) const {
        // A new key is made on every call, so no two issued certificates share a key.
        const std::unique_ptr<EVP_PKEY, KeyFree> key = NewKey();
        const std::unique_ptr<X509, CertFree> cert(X509_new());
        Fill(cert.get(), request.name, key.get(), request.validFromSeconds, request.validToSeconds);
        // The issuer name is copied from the CA's subject so that chain building can match the
        // two.
        X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_.get()));
        Extend(cert.get(), ca_.get(), NID_basic_constraints, "critical,CA:FALSE");
        Extend(cert.get(), ca_.get(), NID_ext_key_usage,
               request.client ? "clientAuth" : "serverAuth");
        if (!request.altNames.empty()) {
            Extend(cert.get(), ca_.get(), NID_subject_alt_name, request.altNames.c_str());
        }
        X509_sign(cert.get(), caKey_.get(), EVP_sha256());
        // File names come from Stem, so requests whose names differ only in non-alphanumeric
        // characters write the same files, the later one replacing the earlier: "a.b" and "a-b"
        // both give "a-b-cert.pem".
        Issued issued{folder_ / (Stem(request.name) + "-cert.pem"),
                      folder_ / (Stem(request.name) + "-key.pem")};
        WriteCert(issued.cert, cert.get());
        // Written with no cipher and no passphrase, so TLS code can load the key directly.
        std::FILE* out = std::fopen(issued.key.c_str(), "w");
        PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
        return issued;
    }

  private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertFree {
        void operator()(X509* cert) const { X509_free(cert); }
    };

    static std::unique_ptr<EVP_PKEY, KeyFree> NewKey() {
        return std::unique_ptr<EVP_PKEY, KeyFree>(EVP_EC_gen("P-256"));
    }

    static std::string Stem(const std::string& name) {
        std::string stem;
        for (char c : name) {
            stem += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        }
        return stem;
    }

    void Fill(X509* cert, const std::string& name, EVP_PKEY* key, long from, long to) const {
        // Version value 2 means an X.509 v3 certificate, which the extensions added later require.
        X509_set_version(cert, 2);
        // serial_ is mutable so the const Issue can still advance it; the CA gets 1 and the first
        // issued certificate gets 2.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial_);
        X509_gmtime_adj(X509_getm_notBefore(cert), from);
        X509_gmtime_adj(X509_getm_notAfter(cert), to);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        // A length of -1 makes the name be read up to its terminating null.
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    }

    static void Extend(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
        // Parses the value in OpenSSL's configuration syntax for the given NID; X509_add_ext
        // stores its own copy, so the parsed extension is freed here.
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }

    static void WriteCert(const std::filesystem::path& file, X509* cert) {
        std::FILE* out = std::fopen(file.c_str(), "w");
        PEM_write_X509(out, cert);
        std::fclose(out);
    }

    std::filesystem::path folder_;
    std::unique_ptr<EVP_PKEY, KeyFree> caKey_;
    std::unique_ptr<X509, CertFree> ca_;
    std::filesystem::path caFile_;
    mutable long serial_ = 0;
};

}  // namespace nocturna::testing
