// Bounding spheres fitted beside the scene walk: the mesh file's one costly number per mesh.
//
//   SphereQueue spheres;
//   spheres.Add(positions_copy, /*where=*/sphere_offset_in_file);   // returns at once
//   ... the walk goes on with the next nodes ...
//   for (const SphereQueue::Fitted& fitted : spheres.Finish())
//       WriteAt(fitted.where, SphereBytes(fitted.sphere));
//
// Fitting a sphere (exporter/bounding_sphere.h) takes most of a mesh's time in the walk, yet
// needs nothing but the mesh's positions, so the mesh file is written with its sphere left
// open and the sphere comes later. One worker thread, started by the first Add, fits the queued
// meshes in order; Finish fits the ones still waiting on the calling thread too, from the back
// (so the two never wait on each other), and returns every sphere in the order of Add. The
// spheres are the very ones FitBoundingSphere gives on any thread.
//
// The destructor (and Finish) waits for the mesh being fitted at that moment and drops the
// rest, so an abandoned export stops its worker quickly and leaves nothing running.
#pragma once

#include "exporter/bounding_sphere.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SphereQueue {
public:
    struct Fitted {
        std::uint64_t where = 0;  // what Add was given with the positions
        BoundingSphere sphere;
    };

    SphereQueue() = default;
    ~SphereQueue();
    SphereQueue(const SphereQueue&) = delete;
    SphereQueue& operator=(const SphereQueue&) = delete;

    // Queues the sphere of `positions`, remembered with `where`.
    void Add(std::vector<Float3> positions, std::uint64_t where);

    // Every queued sphere, fitted, in the order of Add; the queue is empty afterwards. What a
    // fit threw (out of memory) is thrown here, on the caller's thread.
    std::vector<Fitted> Finish();

private:
    struct Job {
        std::vector<Float3> positions;
        Fitted fitted;
        bool claimed = false;
        bool done = false;
    };

    void Work();
    // The next unclaimed job from the front (the worker) or the back (Finish), claimed; null
    // when there is none. Called with mutex_ held.
    Job* Claim(bool from_back);
    void Fit(Job& job);
    void StopWorker();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::size_t next_unclaimed_ = 0;  // jobs before it are all claimed
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};
