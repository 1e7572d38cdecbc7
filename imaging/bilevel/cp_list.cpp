/*
 * Prepares run lists for the two-dimensional coders by counting their changing elements and by
 * repairing lists in place.
 */
#include "imaging/bilevel/cp_list.h"

RstCPList::RstCPList(RstRun* line, int width, int max_runs) : RstRLELine(line, 0), width_(width) {
    int n = 0;
    while (n < max_runs && line[n].first != RST_RUN_END) {
        ++n;
    }
    // Each run gives two elements and takes 8 bytes, plus 8 for the end pair: 3 runs make 6
    // elements and 32 bytes.
    count_ = 2 * n;
    used_length = n * 8 + 8;
}

int rst_ccitt_normalize_runs(RstRun* runs, int max_runs, int width) {
    int kept = 0;
    bool sorted = true;
    // Stops one entry short so that the end pair still fits at runs[kept]; max_runs must be at
    // least 1.
    for (int i = 0; i < max_runs - 1 && runs[i].first != RST_RUN_END; ++i) {
        RstRun r = runs[i];
        if (r.first < 0) {
            r.first = 0;
        }
        if (r.last >= width) {
            r.last = width - 1;
        }
        if (r.last < r.first) {
            continue;
        }
        if (kept > 0) {
            RstRun& p = runs[kept - 1];
            if (r.first < p.first) {
                sorted = false;
            } else if (r.first <= p.last + 1) {
                // With width 100, (-5, 10), (11, 20), (90, 200) becomes (0, 20), (90, 99).
                if (r.last > p.last) {
                    p.last = r.last;
                }
                continue;
            }
        }
        // `kept` never passes i, so no unread run is overwritten.
        runs[kept++] = r;
    }
    if (!sorted) {
        // Out-of-order input: sort (insertion, the list is short when it
        // happens) and join again.
        for (int a = 1; a < kept; ++a) {
            RstRun v = runs[a];
            int b = a;
            while (b > 0 && runs[b - 1].first > v.first) {
                runs[b] = runs[b - 1];
                --b;
            }
            runs[b] = v;
        }
        int out = 0;
        for (int a = 0; a < kept; ++a) {
            if (out > 0 && runs[a].first <= runs[out - 1].last + 1) {
                if (runs[a].last > runs[out - 1].last) {
                    runs[out - 1].last = runs[a].last;
                }
            } else {
                runs[out++] = runs[a];
            }
        }
        kept = out;
    }
    runs[kept] = RstRun{RST_RUN_END, RST_RUN_END};
    return kept;
}
