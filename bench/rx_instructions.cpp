// Runs the four field patterns on one workload query a given number of times,
// for counting the engine's instructions under callgrind (rx_instructions.sh).
//
//   rx_instructions QUERY ROUNDS

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rx.h"
#include "rx_workload.h"

int main(int argc, char **argv) {
    std::vector<std::string> queries = rx_workload::queries();
    if (argc != 3 || atoi(argv[1]) < 0 || static_cast<size_t>(atoi(argv[1])) >= queries.size()) {
        fprintf(stderr, "usage: rx_instructions QUERY(0-%zu) ROUNDS\n", queries.size() - 1);
        return 2;
    }
    const std::string &q = queries[static_cast<size_t>(atoi(argv[1]))];
    std::vector<char> buf(q.size() + 1);
    size_t found = 0;
    for (int round = atoi(argv[2]); round > 0; round--) {
        for (const char *pattern : rx_workload::patterns) {
            if (!rx_match(RX_IGNORE_CASE, pattern, q.data(), static_cast<int>(q.size()), RX_STRING,
                          static_cast<int>(buf.size()), buf.data()))
                found += strlen(buf.data());
        }
    }
    // The values' total length, so that two builds can be seen to agree, and
    // the query's.
    printf("%zu\n%zu bytes\n", found, q.size());
    return 0;
}
