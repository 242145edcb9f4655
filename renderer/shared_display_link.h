#pragma once

#include <memory>

#include "renderer/display_link.h"

// The process's one display link, whose rendering thread is the main thread. The service
// graph's warm-up makes it, from whichever thread warms up, and hands it to every map view and
// panorama view. Any thread: a caller that arrives while another thread is making the link waits
// for it and gets that same link. It lives as long as the process.
std::shared_ptr<KRVDisplayLink> KRVSharedDisplayLink();
