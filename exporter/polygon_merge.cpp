#include "exporter/polygon_merge.h"

#include "exporter/geometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

using zoro::Vec3;

namespace {

constexpr float kPlaneTolerance = 0.001f;

Vec3 Minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// No right turn about `normal` at any vertex: at vertex b between a and c,
// (normal x (a - b)) . (c - b) must not be positive. Collinear vertices pass.
bool MakesNoRightTurn(std::span<const Vec3> positions, const CollisionPolygon& polygon,
                      const Vec3& normal)
{
    const int n = polygon.count;
    for (int t = 0; t < n; ++t) {
        const Vec3& a = positions[polygon.indices[(t + n - 1) % n]];
        const Vec3& b = positions[polygon.indices[t]];
        const Vec3& c = positions[polygon.indices[(t + 1) % n]];
        if (Dot(Cross(normal, Minus(a, b)), Minus(c, b)) > 0) return false;
    }
    return true;
}

}  // namespace

bool Normalise(Vec3& vector)
{
    const float length = std::sqrt(Dot(vector, vector));
    if (!(length > 0) || !std::isfinite(length)) return false;
    const Vec3 unit{vector.x / length, vector.y / length, vector.z / length};
    if (!std::isfinite(unit.x) || !std::isfinite(unit.y) || !std::isfinite(unit.z)) return false;
    vector = unit;
    return true;
}

bool PolygonNormal(std::span<const Vec3> positions, const CollisionPolygon& polygon, Vec3& normal)
{
    std::array<Float3, CollisionPolygon::kMaxVertices> points;
    for (int t = 0; t < polygon.count; ++t) {
        const Vec3& p = positions[polygon.indices[t]];
        points[t] = {p.x, p.y, p.z};
    }
    const Float3 n = FaceNormal(std::span<const Float3>(points.data(), polygon.count));
    // FaceNormal gives (0, 0, 0) for a polygon of no area; values too large to square give
    // no number at all.
    const bool usable = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) &&
                        (n.x != 0 || n.y != 0 || n.z != 0);
    if (usable) normal = {n.x, n.y, n.z};
    return usable;
}

bool CoplanarPolygons(std::span<const Vec3> positions, const CollisionPolygon& i,
                      const Vec3& normal_i, const CollisionPolygon& j, const Vec3& normal_j)
{
    return std::fabs(normal_i.x - normal_j.x) < kPlaneTolerance &&
           std::fabs(normal_i.y - normal_j.y) < kPlaneTolerance &&
           std::fabs(normal_i.z - normal_j.z) < kPlaneTolerance &&
           std::fabs(Dot(normal_i, Minus(positions[i.indices[0]], positions[j.indices[0]]))) <
               kPlaneTolerance;
}

std::optional<CollisionPolygon> TryMergePolygons(std::span<const Vec3> positions,
                                                 const CollisionPolygon& i, const Vec3& normal_i,
                                                 const CollisionPolygon& j)
{
    const int ni = i.count;
    const int nj = j.count;
    if (ni + nj - 2 > CollisionPolygon::kMaxVertices) return std::nullopt;
    for (int k = 0; k < ni; ++k) {
        for (int m = 0; m < nj; ++m) {
            const bool shared = i.indices[k] == j.indices[(m + 1) % nj] &&
                                i.indices[(k + 1) % ni] == j.indices[m];
            if (!shared) continue;
            CollisionPolygon merged;
            for (int t = 0; t <= k; ++t) merged.indices[merged.count++] = i.indices[t];
            for (int t = 2; t < nj; ++t) merged.indices[merged.count++] = j.indices[(m + t) % nj];
            for (int t = k + 1; t < ni; ++t) merged.indices[merged.count++] = i.indices[t];
            Vec3 merged_normal;
            if (MakesNoRightTurn(positions, merged, normal_i) &&
                PolygonNormal(positions, merged, merged_normal)) {
                return merged;
            }
        }
    }
    return std::nullopt;
}

// [SECTION] The fast merge
//
// Polygons keep the index of the triangle they started from, and the list order is the order
// of those ids, since a merged polygon stays where the absorbing one was. Only polygons that
// share an edge walked the other way can merge, so a polygon's candidates come from a map of
// directed edges. After a merge only pairs that involve the new polygon can have become
// possible; every polygon before the scan position was already found unable to merge with
// anything else, so the restart from the front only has to look at the new polygon's
// neighbours that come before it.
namespace {

class PolygonMerger {
public:
    PolygonMerger(std::span<const Vec3> positions, std::span<const CollisionTriangle> triangles)
        : positions_(positions)
    {
        polygons_.reserve(triangles.size());
        for (const CollisionTriangle& triangle : triangles) {
            CollisionPolygon polygon;
            polygon.count = 3;
            std::copy(triangle.begin(), triangle.end(), polygon.indices.begin());
            polygons_.push_back(polygon);
        }
        alive_.assign(polygons_.size(), true);
        normals_.resize(polygons_.size());
        edges_.reserve(polygons_.size() * 3);
        for (int id = 0; id < Count(); ++id) {
            PolygonNormal(positions_, polygons_[id], normals_[id]);
            AddEdges(id);
        }
    }

    std::vector<CollisionPolygon> Run()
    {
        for (int scan = 0; scan < Count();) {
            int merged = MergeFirstPartner(scan);
            if (merged < 0) {
                ++scan;
                continue;
            }
            for (int earlier; (earlier = MergeEarlierInto(merged)) >= 0;) merged = earlier;
            scan = merged;
        }
        std::vector<CollisionPolygon> result;
        for (int id = 0; id < Count(); ++id) {
            if (alive_[id]) result.push_back(polygons_[id]);
        }
        return result;
    }

private:
    static std::uint64_t Key(std::int32_t from, std::int32_t to)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) |
               static_cast<std::uint32_t>(to);
    }

    int Count() const { return static_cast<int>(polygons_.size()); }

    void AddEdges(int id)
    {
        const CollisionPolygon& p = polygons_[id];
        for (int k = 0; k < p.count; ++k) {
            edges_[Key(p.indices[k], p.indices[(k + 1) % p.count])].push_back(id);
        }
    }

    void RemoveEdges(int id)
    {
        const CollisionPolygon& p = polygons_[id];
        for (int k = 0; k < p.count; ++k) {
            auto found = edges_.find(Key(p.indices[k], p.indices[(k + 1) % p.count]));
            std::vector<int>& owners = found->second;
            owners.erase(std::find(owners.begin(), owners.end(), id));
            if (owners.empty()) edges_.erase(found);
        }
    }

    // Live polygons other than `id` that hold one of its edges reversed, in list order.
    std::vector<int> Partners(int id) const
    {
        std::vector<int> partners;
        const CollisionPolygon& p = polygons_[id];
        for (int k = 0; k < p.count; ++k) {
            auto found = edges_.find(Key(p.indices[(k + 1) % p.count], p.indices[k]));
            if (found == edges_.end()) continue;
            for (int other : found->second) {
                if (other != id) partners.push_back(other);
            }
        }
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        return partners;
    }

    std::optional<CollisionPolygon> TryAbsorb(int i, int j) const
    {
        if (polygons_[i].count >= CollisionPolygon::kMaxVertices) return std::nullopt;
        if (!CoplanarPolygons(positions_, polygons_[i], normals_[i], polygons_[j], normals_[j])) {
            return std::nullopt;
        }
        return TryMergePolygons(positions_, polygons_[i], normals_[i], polygons_[j]);
    }

    void Absorb(int i, int j, const CollisionPolygon& merged)
    {
        RemoveEdges(i);
        RemoveEdges(j);
        alive_[j] = false;
        polygons_[i] = merged;
        PolygonNormal(positions_, merged, normals_[i]);
        AddEdges(i);
    }

    // Polygon `id` absorbs its first partner that it can; returns `id`, or -1 for none.
    int MergeFirstPartner(int id)
    {
        if (!alive_[id] || polygons_[id].count >= CollisionPolygon::kMaxVertices) return -1;
        for (int j : Partners(id)) {
            if (auto merged = TryAbsorb(id, j)) {
                Absorb(id, j, *merged);
                return id;
            }
        }
        return -1;
    }

    // The first polygon before `id` that can absorb it does so; returns that polygon, or -1.
    int MergeEarlierInto(int id)
    {
        for (int i : Partners(id)) {
            if (i > id) break;
            if (auto merged = TryAbsorb(i, id)) {
                Absorb(i, id, *merged);
                return i;
            }
        }
        return -1;
    }

    std::span<const Vec3> positions_;
    std::vector<CollisionPolygon> polygons_;
    std::vector<bool> alive_;
    std::vector<Vec3> normals_;
    std::unordered_map<std::uint64_t, std::vector<int>> edges_;
};

}  // namespace

std::vector<CollisionPolygon> MergeCoplanarPolygons(std::span<const Vec3> positions,
                                                    std::span<const CollisionTriangle> triangles)
{
    return PolygonMerger(positions, triangles).Run();
}
