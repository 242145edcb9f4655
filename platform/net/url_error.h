#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/error.h"

namespace platform {

class URL;

// The URL loading errors that the layers above pass on and test for. Codes are the URL
// error domain's.
inline constexpr const char kURLErrorDomain[] = "NSURLErrorDomain";

enum URLErrorCode : int64_t {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorNotConnectedToInternet = -1009,
  kURLErrorBadServerResponse = -1011,
  kURLErrorUserCancelledAuthentication = -1012,
  kURLErrorRequestBodyStreamExhausted = -1021,
  // A plain connection that the session refuses (only loopback hosts may be reached without TLS).
  kURLErrorAppTransportSecurityRequiresSecureConnection = -1022,
  kURLErrorSecureConnectionFailed = -1200,
  kURLErrorServerCertificateHasBadDate = -1201,
  kURLErrorServerCertificateUntrusted = -1202,
  kURLErrorServerCertificateHasUnknownRoot = -1203,
  kURLErrorServerCertificateNotYetValid = -1204,
  kURLErrorFileDoesNotExist = -1100,
  kURLErrorCannotCreateFile = -3000,
  kURLErrorCannotWriteToFile = -3003,
};

// The userInfo key under which a download that failed part way carries its resume data (for
// URLSession::downloadTaskWithResumeData).
inline constexpr const char kURLSessionDownloadTaskResumeDataKey[] =
    "NSURLSessionDownloadTaskResumeData";

// An error of the URL domain with a description and, when a URL is given, the failing URL's
// text under kURLErrorFailingURLStringKey (the fetcher reports it; it is never logged).
Error MakeURLError(int64_t code, const URL* failingURL = nullptr);

// The URL error code of a failed libcurl transfer. verifyResult is the TLS peer verification
// result (an X509_V_ERR value) for certificate failures.
int64_t URLErrorCodeForCurlCode(int curlCode, long verifyResult);

}  // namespace platform
