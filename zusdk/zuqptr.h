#pragma once

class ZUQPtr;

// Private part of a public SDK object; deleted with its public owner.
class ZUDPtr
{
public:
    ZUDPtr() = default;
    virtual ~ZUDPtr() = default;
    ZUDPtr(const ZUDPtr&) = delete;
    ZUDPtr& operator=(const ZUDPtr&) = delete;

    ZUQPtr* q_ptr = nullptr;
};

// Public SDK object: holds exactly one private part, linked both ways.
class ZUQPtr
{
public:
    virtual ~ZUQPtr() { delete d_ptr_; }
    ZUQPtr(const ZUQPtr&) = delete;
    ZUQPtr& operator=(const ZUQPtr&) = delete;

    ZUDPtr* d_ptr() const { return d_ptr_; }

protected:
    // Takes the private part (created first by the caller) and links it back.
    explicit ZUQPtr(ZUDPtr* d)
        : d_ptr_(d)
    {
        d_ptr_->q_ptr = this;
    }

    template <class D>
    D* d_func() const
    {
        return static_cast<D*>(d_ptr_);
    }

private:
    ZUDPtr* d_ptr_;
};
