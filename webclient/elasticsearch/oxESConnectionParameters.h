#pragma once

#include "webclient/oxHttpApi.h"

#include "webclient/net/oxUrl.h"

namespace ox::elasticsearch {

// The address of an Elasticsearch server; requests are made from copies
// (Url::toUrl) with the index and endpoint segments appended.
class OX_HTTP_API ESConnectionParameters : public Url {
public:
    ESConnectionParameters() : Url(Url::LocalHttp) {}
    explicit ESConnectionParameters(const Url& url) : Url(url) {}
    ESConnectionParameters(const ESConnectionParameters& other) = default;
    ESConnectionParameters& operator=(const ESConnectionParameters& other) = default;
    ~ESConnectionParameters() override;
};

} // namespace ox::elasticsearch
