#include "datasources/http/HttpInitialization.h"

#include <mutex>

#include <curl/curl.h>

namespace ZandrivelCore::Pirun {

void MarkInitialized() {
    static std::once_flag once;
    // A failure here shows again, and is reported, when a request cannot make
    // its transfer handle; the process-wide state is never torn down, since
    // transfers of other threads may still run at exit.
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace ZandrivelCore::Pirun
