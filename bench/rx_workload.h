// The rx benchmarks' workload: the handler's four field patterns and the
// queries they meet, shared by rx_bench and rx_instructions.
#pragma once

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "handler.h"

namespace rx_workload {

inline const char *const names[] = {"subject", "body", "cc", "bcc"};
inline const char *const patterns[] = {"[?&]subject=([^&]*)", "[?&]body=([^&]*)", "[?&]cc=([^&]*)",
                                       "[?&]bcc=([^&]*)"};

// The query of the handler's test link.
inline std::string test_query() {
    return test_link + strcspn(test_link, "?");
}

// A long body first, the other fields last.
inline std::string long_query(size_t size) {
    std::string tail = "&subject=Weekly%20report&cc=ann@example.com&bcc=bob@example.com";
    std::string body = "?body=";
    const char words[] = "Lorem+ipsum+dolor+sit+amet%2C+consectetur+adipiscing+elit.%0A";
    while (body.size() + tail.size() < size) body += words;
    body.resize(size - tail.size());
    return body + tail;
}

inline std::string query_without_fields(size_t size) {
    std::string q = "?x=1";
    while (q.size() < size) q += "&utm_source=newsletter&utm_medium=email&ref=homepage";
    return q;
}

// Many short parameters, none of them a field, whose names begin like the
// fields' names: every '?' and '&' is a place where a field could start.
inline std::string dense_query(size_t size = 1024) {
    const char *const more[] = {"&su=2", "&subj=3", "&b=4", "&bo=5", "&c=6", "&bc=7", "&s=1"};
    std::string q = "?s=1";
    for (size_t i = 0; q.size() < size; i++) q += more[i % std::size(more)];
    return q;
}

// Index: 0 the test link's (153 B), 1 to 3 a long body first, about 1, 8 and
// 32 KB, 4 none of the fields (about 1 KB), 5 dense short parameters (about 1
// KB), 6 none of the fields (about 32 KB), 7 to 9 dense short parameters,
// about 256 B, 4 KB and 32 KB, 10 the empty query (what compiling the four
// patterns costs).
inline std::vector<std::string> queries() {
    return {test_query(),
            long_query(1024),
            long_query(size_t{8} * 1024),
            long_query(size_t{32} * 1024),
            query_without_fields(1024),
            dense_query(),
            query_without_fields(size_t{32} * 1024),
            dense_query(256),
            dense_query(size_t{4} * 1024),
            dense_query(size_t{32} * 1024),
            std::string()};
}

} // namespace rx_workload
