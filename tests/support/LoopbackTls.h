#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

// A certificate of 127.0.0.1 (self-signed, valid from 2000 to 2100) and its
// key, for a loopback server over TLS (LoopbackHttpServer::encryptWith()).
// No client trusts it unless a test says so (TrustedLoopbackCertificate).

inline QSslCertificate loopbackCertificate()
{
    return QSslCertificate(QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n"
                                             "MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w\n"
                                             "LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM\n"
                                             "CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABA8O9K6pcBC4tpri\n"
                                             "STJ3Ao1H3BFBQL/udIDsEr1CAfXxSaGt5BrJ+5yEEIwZGrkLbzwrOEQ3AGoJ8oyQ\n"
                                             "8kKV9iejQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV\n"
                                             "HQ4EFgQU9Ww3LLXJF2VlQSufsvHkT1lQkp0wCgYIKoZIzj0EAwIDSAAwRQIhALjZ\n"
                                             "djHVAd9tXkHfK6KFHmuK+agsbsJtY/WGOLEX++4NAiAJynwwH0WaYs3LWd69MKfp\n"
                                             "Zz2g4q84oJJm67ZfB/p2aA==\n"
                                             "-----END CERTIFICATE-----\n"),
                           QSsl::Pem);
}

inline QSslConfiguration loopbackServerTls()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(loopbackCertificate());
    configuration.setPrivateKey(QSslKey(QByteArrayLiteral("-----BEGIN PRIVATE KEY-----\n"
                                                          "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgGcN1aeMjUllkjg66\n"
                                                          "XHYUrusQa7v3mCcLzRFcq/7mOMqhRANCAAQPDvSuqXAQuLaa4kkydwKNR9wRQUC/\n"
                                                          "7nSA7BK9QgH18UmhreQayfuchBCMGRq5C288KzhENwBqCfKMkPJClfYn\n"
                                                          "-----END PRIVATE KEY-----\n"),
                                        QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// A certificate of 127.0.0.1 issued by the loopback certificate, valid in
// the year 2000 only, and its key: trusted as the loopback certificate is,
// its name right, and expired.
inline QSslConfiguration loopbackExpiredServerTls()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n"
                                                                        "MIIBWTCB/6ADAgECAgECMAoGCCqGSM49BAMCMBQxEjAQBgNVBAMMCTEyNy4wLjAu\n"
                                                                        "MTAeFw0wMDAxMDEwMDAwMDBaFw0wMTAxMDEwMDAwMDBaMBQxEjAQBgNVBAMMCTEy\n"
                                                                        "Ny4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABD94qzb2b1WhAQ4FX2f1\n"
                                                                        "B3gSLJGktHoOOOeuvtOSEnx5DS/tmwCCJzsMxHhC7sMt8v2jgs0zei8xD0Gf3irM\n"
                                                                        "qX+jQjBAMA8GA1UdEQQIMAaHBH8AAAEwDAYDVR0TAQH/BAIwADAfBgNVHSMEGDAW\n"
                                                                        "gBT1bDcstckXZWVBK5+y8eRPWVCSnTAKBggqhkjOPQQDAgNJADBGAiEA8DTXEgaa\n"
                                                                        "huGll8w+mx/yuJjohVbnmuSx+KZpVHxCtdYCIQCwJgYMdG01xE/eKFcEt3jACrwO\n"
                                                                        "CfeiL4k2CEn97xWVxw==\n"
                                                                        "-----END CERTIFICATE-----\n"),
                                                      QSsl::Pem));
    configuration.setPrivateKey(QSslKey(QByteArrayLiteral("-----BEGIN PRIVATE KEY-----\n"
                                                          "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgOx6VInzjfYqN+HPD\n"
                                                          "1hbbJW0QTXsY06TfkUDp23DieruhRANCAAQ/eKs29m9VoQEOBV9n9Qd4EiyRpLR6\n"
                                                          "Djjnrr7TkhJ8eQ0v7ZsAgic7DMR4Qu7DLfL9o4LNM3ovMQ9Bn94qzKl/\n"
                                                          "-----END PRIVATE KEY-----\n"),
                                        QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// While it lives, every TLS client of the process trusts the loopback
// certificate, as it would a certificate authority of the system's.
class TrustedLoopbackCertificate
{
public:
    TrustedLoopbackCertificate()
        : m_before(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_before;
        trusting.addCaCertificate(loopbackCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedLoopbackCertificate() { QSslConfiguration::setDefaultConfiguration(m_before); }
    TrustedLoopbackCertificate(const TrustedLoopbackCertificate &) = delete;
    TrustedLoopbackCertificate &operator=(const TrustedLoopbackCertificate &) = delete;

private:
    QSslConfiguration m_before;
};
