// A singly linked list of element pointers with a disposal callback. The list owns its nodes; the
// elements belong to whoever the callback hands them to.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <memory>

namespace vell::bodies {

using PointerListCallback = void (*)(void* element);

struct PointerListNode {
    std::unique_ptr<PointerListNode> next;
    void* element = nullptr;
};

struct PointerList {
    PointerList() = default;
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    ~PointerList(); // frees the nodes (not the elements), one after the other

    std::unique_ptr<PointerListNode> first;
    PointerListNode* last = nullptr;
    uint32_t count = 0;
    PointerListCallback callback = nullptr;
};

// Empties the list (its nodes are freed, its elements left alone) and stores the callback.
void PointerListInit(PointerList* list, PointerListCallback callback);
// 0 for a missing list.
uint32_t PointerListCount(const PointerList* list);
// Links a new node holding the element at the end: -50 without a list or an element, -108 when no node
// can be had.
Status PointerListAppend(PointerList* list, void* element);
// Moves every node of src into dest when both exist, src is not empty and both have the same callback:
// in front when after is null, else after that node of dest. src is left empty with no callback.
void PointerListSplice(PointerList* dest, PointerList* src, PointerListNode* after);
// Calls the callback on every element in order, frees the nodes and leaves the list empty with no
// callback.
void PointerListDisposeAll(PointerList* list);

PointerListNode* PointerListFirst(const PointerList* list);
PointerListNode* PointerListNext(const PointerListNode* node);
void* PointerListElement(const PointerListNode* node);

} // namespace vell::bodies
