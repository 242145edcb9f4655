/*
 * Builds URL-domain errors and maps libcurl failures onto URL error codes. MakeURLError puts
 * describe()'s text under kLocalizedDescriptionKey and adds the failing URL when one is given.
 * URLErrorCodeForCurlCode picks a code from the curl result and consults the TLS verification
 * result only when peer verification failed.
 */
#include "platform/net/url_error.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include "platform/foundation/url.h"

namespace platform {

namespace {

const char* describe(int64_t code) {
  switch (code) {
    case kURLErrorCancelled: return "cancelled";
    case kURLErrorBadURL: return "bad URL";
    case kURLErrorTimedOut: return "The request timed out.";
    case kURLErrorUnsupportedURL: return "unsupported URL";
    case kURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
    case kURLErrorCannotConnectToHost: return "Could not connect to the server.";
    case kURLErrorNetworkConnectionLost: return "The network connection was lost.";
    case kURLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
    case kURLErrorBadServerResponse: return "The server returned a bad response.";
    case kURLErrorUserCancelledAuthentication: return "The user cancelled authentication.";
    case kURLErrorRequestBodyStreamExhausted: return "The request body could not be read.";
    case kURLErrorAppTransportSecurityRequiresSecureConnection:
      return "A secure connection is required: plain HTTP reaches loopback hosts only.";
    case kURLErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case kURLErrorServerCertificateHasBadDate:
      return "The certificate for this server has expired.";
    case kURLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
    case kURLErrorServerCertificateHasUnknownRoot:
      return "The certificate for this server was signed by an unknown certifying authority.";
    case kURLErrorServerCertificateNotYetValid:
      return "The certificate for this server is not yet valid.";
    case kURLErrorFileDoesNotExist: return "The requested file does not exist.";
    case kURLErrorCannotCreateFile: return "The file could not be created.";
    case kURLErrorCannotWriteToFile: return "The file could not be written.";
    // Any code without a case here, kURLErrorUnknown included, gets this text.
    default: return "unknown error";
  }
}

}  // namespace

Error MakeURLError(int64_t code, const URL* failingURL) {
  Value::Dictionary userInfo;
  userInfo.emplace(kLocalizedDescriptionKey, Value(describe(code)));
  // Added only for a non-null URL; the absolute string is stored, not the URL object.
  if (failingURL) userInfo.emplace(kURLErrorFailingURLStringKey, Value(failingURL->absoluteString()));
  return Error(kURLErrorDomain, code, Value(std::move(userInfo)));
}

int64_t URLErrorCodeForCurlCode(int curlCode, long verifyResult) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT: return kURLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return kURLErrorCannotConnectToHost;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    // Transfers broken off after connecting, including HTTP/2 failures and empty or short replies,
    // count as a lost connection.
    case CURLE_HTTP2_STREAM: return kURLErrorNetworkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
      // Example: an expired server certificate fails with X509_V_ERR_CERT_HAS_EXPIRED and gives
      // kURLErrorServerCertificateHasBadDate (-1201); any verification result not listed gives
      // -1202.
      switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED: return kURLErrorServerCertificateHasBadDate;
        case X509_V_ERR_CERT_NOT_YET_VALID: return kURLErrorServerCertificateNotYetValid;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        // A self-signed certificate and an issuer that cannot be found both give the unknown-root
        // code (-1203).
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT: return kURLErrorServerCertificateHasUnknownRoot;
        default: return kURLErrorServerCertificateUntrusted;
      }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    // Other TLS failures, including local setup ones such as a bad CA file or client certificate,
    // give the generic -1200 rather than a certificate code.
    case CURLE_SSL_CLIENTCERT: return kURLErrorSecureConnectionFailed;
    case CURLE_UNSUPPORTED_PROTOCOL: return kURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return kURLErrorBadURL;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return kURLErrorBadServerResponse;
    case CURLE_FILE_COULDNT_READ_FILE: return kURLErrorFileDoesNotExist;
    // A failure reading the upload counts as an exhausted request body; a failure writing received
    // data counts as a file write error.
    case CURLE_READ_ERROR: return kURLErrorRequestBodyStreamExhausted;
    case CURLE_WRITE_ERROR: return kURLErrorCannotWriteToFile;
    // Any other curl code gives kURLErrorUnknown (-1).
    default: return kURLErrorUnknown;
  }
}

}  // namespace platform
