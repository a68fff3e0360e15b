// Owners of APR resources the relay creates and hands between threads.
#pragma once

#include <apr_pools.h>

#include <zq/unique_resource.h>

namespace sockrelay {

inline void destroyPool(apr_pool_t* pool) { apr_pool_destroy(pool); }
using UniquePool = zq::UniqueResource<apr_pool_t*, destroyPool>;

// A child pool of parent (or a root pool when parent is null); empty when APR refuses.
inline UniquePool makePool(apr_pool_t* parent) {
    apr_pool_t* pool = nullptr;
    if (apr_pool_create(&pool, parent) != APR_SUCCESS) return UniquePool();
    return UniquePool(pool);
}

}  // namespace sockrelay
