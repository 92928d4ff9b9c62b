// Counts the heap blocks taken while frames run. The game allocates nothing after its
// start-up; every block taken during play is the library's own business.
//
// This binary replaces malloc, calloc, realloc, free and the global operator new and
// delete with versions that hand every call straight to glibc's allocator and, while
// a count is open on the counting thread, note who asked: the return address of the
// call. The game is linked into this executable, so a block asked for from here is
// the game's (the test's own code takes none while a count is open); a block asked
// for from inside a shared library is that library's, even when the game's call led
// there.
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "support.h"

// AddressSanitizer brings an allocator of its own, which these replacements would
// shut out; the count runs in the plain build.
#if !defined(__SANITIZE_ADDRESS__)

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {

// One place that asked for blocks while a count was open.
struct Caller {
    const void *address;
    long blocks;
    size_t bytes;
};

constexpr int MAX_CALLERS = 64;
constexpr int MAX_LIVE = 1 << 14;   // blocks of an open count not yet given back

// Plain fixed storage: the count must not allocate while it counts.
struct Count {
    std::atomic<bool> open{false};
    pthread_t thread;
    Caller callers[MAX_CALLERS];
    int caller_count;
    bool callers_overflowed;
    const void *live[MAX_LIVE];   // open addressing; null is an empty slot
    long live_count;
    bool live_overflowed;
};
Count count;

bool counting()
{
    return count.open.load(std::memory_order_relaxed) &&
           pthread_equal(pthread_self(), count.thread);
}

size_t live_slot(const void *p)
{
    return (size_t)(((uintptr_t)p >> 4) * 0x9E3779B97F4A7C15ull) % MAX_LIVE;
}

void note_block(const void *p, size_t size, const void *caller)
{
    if (!p)
        return;
    int i = 0;
    while (i < count.caller_count && count.callers[i].address != caller)
        i++;
    if (i == count.caller_count) {
        if (i == MAX_CALLERS) {
            count.callers_overflowed = true;
            return;
        }
        count.callers[i] = {caller, 0, 0};
        count.caller_count++;
    }
    count.callers[i].blocks++;
    count.callers[i].bytes += size;
    if (count.live_count >= MAX_LIVE / 2) {
        count.live_overflowed = true;
        return;
    }
    size_t s = live_slot(p);
    while (count.live[s])
        s = (s + 1) % MAX_LIVE;
    count.live[s] = p;
    count.live_count++;
}

// Takes p out of the blocks of the open count, if it is one of them. Deletion by
// shifting back keeps every probe run unbroken.
void note_free(const void *p)
{
    if (!p)
        return;
    size_t s = live_slot(p);
    while (count.live[s] && count.live[s] != p)
        s = (s + 1) % MAX_LIVE;
    if (!count.live[s])
        return;
    count.live[s] = nullptr;
    count.live_count--;
    for (size_t next = (s + 1) % MAX_LIVE; count.live[next]; next = (next + 1) % MAX_LIVE) {
        const void *q = count.live[next];
        count.live[next] = nullptr;
        size_t t = live_slot(q);
        while (count.live[t])
            t = (t + 1) % MAX_LIVE;
        count.live[t] = q;
    }
}

void *counted_new(size_t size, const void *caller)
{
    void *p = __libc_malloc(size ? size : 1);
    if (p && counting())
        note_block(p, size, caller);
    return p;
}

void counted_delete(void *p)
{
    if (counting())
        note_free(p);
    __libc_free(p);
}

}  // namespace

extern "C" {

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (counting())
        note_block(p, size, __builtin_return_address(0));
    return p;
}

void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    if (counting())
        note_block(p, n * size, __builtin_return_address(0));
    return p;
}

void *realloc(void *old, size_t size)
{
    void *p = __libc_realloc(old, size);
    if (counting()) {
        note_free(old);
        note_block(p, size, __builtin_return_address(0));
    }
    return p;
}

void free(void *p)
{
    if (counting())
        note_free(p);
    __libc_free(p);
}

}  // extern "C"

void *operator new(size_t size)
{
    void *p = counted_new(size, __builtin_return_address(0));
    if (!p)
        throw std::bad_alloc();
    return p;
}

void *operator new[](size_t size)
{
    void *p = counted_new(size, __builtin_return_address(0));
    if (!p)
        throw std::bad_alloc();
    return p;
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return counted_new(size, __builtin_return_address(0));
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return counted_new(size, __builtin_return_address(0));
}

void operator delete(void *p) noexcept { counted_delete(p); }
void operator delete[](void *p) noexcept { counted_delete(p); }
void operator delete(void *p, size_t) noexcept { counted_delete(p); }
void operator delete[](void *p, size_t) noexcept { counted_delete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { counted_delete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { counted_delete(p); }

#endif  // !__SANITIZE_ADDRESS__

namespace {

#if !defined(__SANITIZE_ADDRESS__)

void open_count()
{
    count.caller_count = 0;
    count.callers_overflowed = false;
    for (const void *&p : count.live)
        p = nullptr;
    count.live_count = 0;
    count.live_overflowed = false;
    count.thread = pthread_self();
    count.open.store(true);
}

void pause_count() { count.open.store(false); }
void resume_count() { count.open.store(true); }

// Blocks asked for from this executable, that is by the game, and from the shared
// libraries, each with the place that asked.
struct Blocks {
    long game = 0, library = 0;
    std::string game_callers, library_callers;
};

Blocks sort_callers()
{
    Blocks b;
    Dl_info own;
    dladdr((const void *)&game::run_frame, &own);
    for (int i = 0; i < count.caller_count; i++) {
        const Caller &c = count.callers[i];
        Dl_info where = {};
        dladdr(c.address, &where);
        std::ostringstream line;
        const char *file = where.dli_fname ? strrchr(where.dli_fname, '/') : nullptr;
        line << "  " << c.blocks << " blocks, " << c.bytes << " bytes, asked for at "
             << (file ? file + 1 : "?") << "+0x" << std::hex
             << (uintptr_t)c.address - (uintptr_t)where.dli_fbase << std::dec;
        if (where.dli_sname)
            line << " (after " << where.dli_sname << ")";
        line << "\n";
        if (where.dli_fbase == own.dli_fbase) {
            b.game += c.blocks;
            b.game_callers += line.str();
        } else {
            b.library += c.blocks;
            b.library_callers += line.str();
        }
    }
    return b;
}

constexpr int FRAMES = 3000;

// Lays rows under the place where the falling piece, at rotation 0 in its spawn place,
// comes to rest, with a shaft just wide enough for it to drop through; its lock then
// fills them, so that it removes one row or two. A row is laid only where the
// piece's blocks at that height cover every column of the shaft there.
void lay_rows_for_drop()
{
    game::init_board();
    while (game::test_piece(0) == 0)
        game::py++;
    int rest_row = game::py - 1;
    game::py = 0;
    int cols_at[4] = {}, cols_from[5] = {};   // bit sets of box columns, by dy
    for (int m = game::shape, block = 0; block < 4; block++, m >>= 4)
        cols_at[(m & 15) / 4] |= 1 << (m & 3);
    for (int dy = 3; dy >= 0; dy--)
        cols_from[dy] = cols_from[dy + 1] | cols_at[dy];
    for (int dy = 0; dy < 4; dy++) {
        if (!cols_at[dy] || cols_from[dy] != cols_at[dy])
            continue;
        int row = rest_row + dy;
        for (int c = game::WELL_LEFT; c < game::WELL_LEFT + game::WELL_COLS; c++) {
            int dx = c - game::px;
            bool shaft = dx >= 0 && dx < 4 && (cols_at[dy] >> dx & 1);
            game::board[row * game::BOARD_COLS + c] = (signed char)(shaft ? 0 : 1 + c % 7);
        }
    }
}

// Moves, turns and blocked moves: Right, Left and Up come and go in overlapping
// rhythms, Down in between.
void press_rhythm(int f)
{
    test::hold_keys({});
    key[KEY_RIGHT] = f / 7 % 3 == 0;
    key[KEY_LEFT] = f / 5 % 3 == 0;
    key[KEY_UP] = f % 4 < 2;
    key[KEY_DOWN] = f / 11 % 2 == 0;
}

#endif  // !__SANITIZE_ADDRESS__

class AllocTest : public test::GameTest {};

TEST_F(AllocTest, frames_of_play_take_no_heap_block_of_the_game)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns the allocator here; the plain build counts";
#else
    srand(7);
    game::begin_game();
    // The recorded calls of one frame fit in this, so recording them takes no block.
    test::calls.reserve(64);
    long pictures = 0, rows = 0, locks = 0, kept_at_a_picture = 0;
    test::on_picture = [&] { kept_at_a_picture = std::max(kept_at_a_picture, count.live_count); };
    bool dropping = false;   // this piece drops straight onto rows laid for it

    open_count();
    for (int f = 0; f < FRAMES; f++) {
        int delay = game::fall_delay, lines = game::lines;
        resume_count();
        game::run_frame();
        pause_count();
        pictures += test::count_calls(test::Call::PICTURE);
        rows += game::lines - lines;
        test::calls.clear();
        ASSERT_EQ(game::running, 1) << "frame " << f;
        if (delay == 1 && game::py == 0) {
            locks++;
            dropping = !dropping;
            if (dropping)
                lay_rows_for_drop();
            else
                game::init_board();
        }
        if (dropping)
            test::hold_keys({KEY_DOWN});
        else
            press_rhythm(f);
    }
    Blocks b = sort_callers();
    ASSERT_FALSE(count.callers_overflowed || count.live_overflowed) << "the count ran out of room";
    // The count must have seen the rows go, with their extra pictures and sounds.
    EXPECT_GT(rows, locks / 3);
    EXPECT_EQ(pictures, FRAMES + rows);

    EXPECT_EQ(b.game, 0) << "the game asked for heap blocks during play:\n" << b.game_callers;
    // What the library takes while the game draws a picture, it has given back by the
    // time the picture is copied to the screen, so nothing piles up in a long game.
    EXPECT_EQ(kept_at_a_picture, 0) << "blocks taken for a picture outlived it";
    std::cout << FRAMES << " frames, " << pictures << " pictures, " << locks << " locks, "
              << rows << " rows removed; heap blocks asked for by the game: " << b.game
              << ", inside the library: " << b.library << ", most still held at a picture's copy: "
              << kept_at_a_picture << "\n"
              << b.library_callers;
#endif
}

}  // namespace
