#include "fetcher/stub_auth_provider.h"

void KRVStubAuthProvider::authorizeRequest(platform::URLRequest, Finished) {
  // Never calls back: a fetcher given this authorizer waits until it is stopped.
}
