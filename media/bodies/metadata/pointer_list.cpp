/*
 * Keeps a singly linked list of element pointers whose nodes are owned through the unique_ptr
 * chain from first, with last as a raw pointer to the tail so appends take constant time. Every
 * function accepts a null list or node without failing, and Reset is the one way a list is emptied
 * and given its callback. Elements are never freed here; only PointerListDisposeAll hands them to
 * the callback.
 */
#include "media/bodies/metadata/pointer_list.h"

#include "base/error_codes.h"

#include <new>
#include <utility>

namespace vell::bodies {
namespace {

// Frees a chain of nodes without recursing once per node.
void FreeNodes(std::unique_ptr<PointerListNode> node) {
    // Moving next out before the old node is destroyed means each node dies with an empty next, so
    // freeing a long chain never recurses once per node.
    while (node)
        node = std::move(node->next);
}

void Reset(PointerList* list, PointerListCallback callback) {
    FreeNodes(std::move(list->first));
    list->last = nullptr;
    list->count = 0;
    list->callback = callback;
}

} // namespace

PointerList::~PointerList() {
    FreeNodes(std::move(first));
}

void PointerListInit(PointerList* list, PointerListCallback callback) {
    if (list)
        Reset(list, callback);
}

uint32_t PointerListCount(const PointerList* list) {
    return list ? list->count : 0;
}

Status PointerListAppend(PointerList* list, void* element) {
    if (!list || !element)
        return err::kParamError;
    // The nothrow form lets a failed allocation come back as kMemoryFull rather than as an
    // exception.
    std::unique_ptr<PointerListNode> node(new (std::nothrow) PointerListNode);
    if (!node)
        return err::kMemoryFull;
    node->element = element;
    // The raw pointer is taken before the move, because node is empty afterwards.
    PointerListNode* added = node.get();
    if (list->last)
        list->last->next = std::move(node);
    else
        list->first = std::move(node);
    list->last = added;
    ++list->count;
    return 0;
}

// For dest a1,a2 with after at a1 and src b1,b2, b2 takes a2 as its next and a1 takes b1, giving
// a1,b1,b2,a2; last moves to b2 only when after was dest's tail.
void PointerListSplice(PointerList* dest, PointerList* src, PointerListNode* after) {
    if (!dest || !src || !src->first || dest->callback != src->callback)
        return;
    PointerListNode* srcLast = src->last;
    if (!dest->first) {
        dest->first = std::move(src->first);
        dest->last = srcLast;
    } else if (!after) {
        srcLast->next = std::move(dest->first);
        dest->first = std::move(src->first);
    } else {
        srcLast->next = std::move(after->next);
        after->next = std::move(src->first);
        if (after == dest->last)
            dest->last = srcLast;
    }
    dest->count += src->count;
    // Every branch has moved src's chain into dest, so Reset frees no node here and only clears
    // last, count and callback.
    Reset(src, nullptr);
}

void PointerListDisposeAll(PointerList* list) {
    if (!list)
        return;
    // Elements are handed to the callback while the nodes that point at them still exist; without
    // a callback they are left alone.
    if (list->callback)
        for (PointerListNode* node = list->first.get(); node; node = node->next.get())
            list->callback(node->element);
    Reset(list, nullptr);
}

PointerListNode* PointerListFirst(const PointerList* list) {
    return list ? list->first.get() : nullptr;
}

PointerListNode* PointerListNext(const PointerListNode* node) {
    return node ? node->next.get() : nullptr;
}

void* PointerListElement(const PointerListNode* node) {
    return node ? node->element : nullptr;
}

} // namespace vell::bodies
