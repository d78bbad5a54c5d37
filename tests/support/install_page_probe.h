// The install page's payload source, which tests and benchmarks give as its friend.
#pragma once

#include "engine/install_page.h"

#include <utility>

namespace vt {

class InstallPageProbe {
public:
    template <class Source>
    static void SetPayloadSource(CDlgInstall& page, Source source) {
        page.SetPayloadSource(std::move(source));
    }
};

} // namespace vt
