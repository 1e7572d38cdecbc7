// What the first pass of linearised output learns about every object it
// writes: its number, the numbers its text refers to and its length. The
// second pass lays the linearised file out from these records before it
// writes a byte of it, so that the hint tables can lead the file.
#pragma once

#include <cstdint>
#include <vector>

struct RstPDFLinearObject {
    int number = 0;
    // The object numbers written in the object's text ("N 0 R").
    std::vector<int> references;
    // Bytes from "N 0 obj" to the line feed after "endobj".
    int64_t length = 0;
};

struct RstPDFLinearPage {
    // The four kinds of a page's objects, in the order they are numbered.
    enum Kind : int {
        PAGE_LEVEL = 0,    // page, contents, contents length, resources, palette
        IMAGES = 1,        // images, each followed by its length
        MASKED_IMAGES = 2, // masked images and their masks, each with its length
        MASKS = 3,         // masks of masked colours, each with its length
        KINDS = 4,
    };
    std::vector<RstPDFLinearObject> lists[KINDS];
    int64_t total = 0;
    // The same objects under their numbers in the linearised file.
    std::vector<RstPDFLinearObject> renumbered[KINDS];
    bool has_thumbnail = false;
    int object_count = 0;

    void add(Kind kind, const RstPDFLinearObject& object) {
        lists[kind].push_back(object);
        total += object.length;
    }
    int count() const {
        int n = 0;
        for (const auto& list : lists) {
            n += int(list.size());
        }
        return n;
    }
};

struct RstPDFLinearThumbnail {
    RstPDFLinearObject image;
    RstPDFLinearObject length;
};
