// The mapping of error replies (the bytes after 0x02).
#include "FuzzTarget.h"
#include "TextReply.h"
#include "telvex.h"

TELVEX_FUZZ_SEEDS(ErrorReply) {
    return {"HC", "Hx", "H", "", "XC"};
}

TELVEX_FUZZ_TARGET(ErrorReply) {
    const std::int32_t code = telvex::MapErrorReply(data, size);
    TELVEX_FUZZ_CHECK(code == TX_E_CTR_NOT_FOUND || code == TX_E_CVT_UNKNOWN);
    return 0;
}
