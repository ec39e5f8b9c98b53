// A few database connections shared by the server's workers: a worker borrows one for a request
// and gives it back; at most `size` exist, made on first need.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace skymap_server {

template <class Conn>
class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Conn>()>;
    ConnectionPool(int size, Factory make) : size_(size < 1 ? 1 : size), make_(std::move(make)) {}

    class Lease {
    public:
        Lease(ConnectionPool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
        Lease(Lease&& o) noexcept : pool_(std::exchange(o.pool_, nullptr)), conn_(std::move(o.conn_)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (pool_) pool_->Return(std::move(conn_));
        }
        Conn* get() const { return conn_.get(); }
        Conn* operator->() const { return conn_.get(); }
        explicit operator bool() const { return conn_ != nullptr; }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Conn> conn_;
    };

    // A connection, or an empty lease when a new one could not be made.
    Lease Acquire() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return !idle_.empty() || made_ < size_; });
        if (!idle_.empty()) {
            std::unique_ptr<Conn> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(c));
        }
        ++made_;
        lock.unlock();
        std::unique_ptr<Conn> c = make_();
        return Lease(this, std::move(c));
    }

    // Seeds the pool with a connection made by the caller (the one that created the schema).
    void Give(std::unique_ptr<Conn> conn) {
        std::lock_guard lock(mutex_);
        ++made_;
        idle_.push_back(std::move(conn));
    }

private:
    void Return(std::unique_ptr<Conn> conn) {
        {
            std::lock_guard lock(mutex_);
            if (conn) idle_.push_back(std::move(conn));
            else --made_;  // never made (or dropped): another may be tried
        }
        freed_.notify_one();
    }

    int size_;
    Factory make_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Conn>> idle_;
    int made_ = 0;
};

}  // namespace skymap_server
