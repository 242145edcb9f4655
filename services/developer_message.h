#pragma once

#include <functional>
#include <string>

// Messages meant for the application's developer (a missing resource bundle, an outdated SDK).
// They go to the log sink: the SDK never shows a dialog of its own.

// Hands the message to the testing handler when one is installed; unless the handler consumed
// it (answered true), the message goes to the log as it stands.
void KRVLogDeveloperMessageImpl(const std::string& message);

// Installs a handler that sees each developer message first (an empty function removes it).
using KRVDeveloperMessageHandler = std::function<bool(const std::string& message)>;
void KRVLogDeveloperMessageSetTestingHandler(KRVDeveloperMessageHandler handler);
