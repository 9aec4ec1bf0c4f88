/*
 * Draws widget trees in two kinds of pass, screen canvases and world-space widgets. Each pass
 * gathers its tree roots, sorts them, opens the pass with BeginPass, walks every root to collect
 * quads, and hands the list to Flush once. Matrix, parent size and alpha travel down the walk as
 * arguments, while clips, tints and the focused field are shared state that a node changes for its
 * subtree and puts back before returning. Collected quads depend on the font library's generation,
 * so a pass is collected a second time if that changes midway.
 */
#include "platform/sdl/ui_renderer.h"

#include "platform/sdl/ui_renderer_impl.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <utility>

namespace sky {

using namespace ui_detail;

namespace {

// The node's local transform, as Node::LocalToWorldMatrix builds it.
glm::mat4 LocalMatrix(const Node& node) {
    glm::mat4 m = glm::mat4_cast(node.localRotation);
    // Scaling the rotation's columns gives rotation times scale, so a point is scaled first and
    // then turned. The translation column is set whole and stays unscaled.
    m[0] *= node.localScale.x;
    m[1] *= node.localScale.y;
    m[2] *= node.localScale.z;
    m[3] = glm::vec4(node.localPosition, 1.0f);
    return m;
}

// Zero without a parent rectangle, in which case anchors add nothing and sizeDelta alone sets the
// size.
glm::vec2 ParentSize(const Node& node) {
    const Node* parent = node.parent();
    const RectTransform* rect = parent ? parent->GetComponent<RectTransform>() : nullptr;
    return rect ? rect->Size() : glm::vec2(0.0f);
}

}  // namespace

// Draws the node's own graphics before its children, so children land on top. An inactive node, or
// one whose alpha reaches zero, drops its whole subtree; both returns come before any shared state
// is touched.
void UiRenderer::Impl::Walk(const Node& node, const glm::mat4& parentMatrix, glm::vec2 parentSize, float alpha) {
    if (!node.activeSelf()) return;
    const RectTransform* rect = nullptr;
    const RectMask* mask = nullptr;
    const Selectable* selectable = nullptr;
    bool hasGraphic = false;
    for (const auto& component : node.components()) {
        const Component* c = component.get();
        if (dynamic_cast<const Graphic*>(c)) {
            hasGraphic = true;
        } else if (auto* r = dynamic_cast<const RectTransform*>(c)) {
            if (!rect) rect = r;
        } else if (auto* s = dynamic_cast<const Selectable*>(c)) {
            if (!selectable && s->enabled()) selectable = s;
        } else if (auto* k = dynamic_cast<const RectMask*>(c)) {
            if (!mask && k->enabled()) mask = k;
        } else if (auto* g = dynamic_cast<const CanvasGroup*>(c)) {
            // Groups multiply: 0.5 here under a parent at 0.5 gives 0.25. The loop ends before
            // anything is drawn, so the node's own graphics fade too.
            if (g->enabled()) alpha *= g->alpha;
        }
    }
    if (alpha <= 0.0f) return;
    const glm::mat4 m = parentMatrix * LocalMatrix(node);
    // Anchors 0 to 1 in a parent 200 wide with sizeDelta -20 give 180; equal anchors leave just
    // sizeDelta. With pivot 0.5 the rectangle then starts at -90, since the node's origin is its
    // pivot.
    const glm::vec2 size = rect ? (rect->anchorMax - rect->anchorMin) * parentSize + rect->sizeDelta : glm::vec2(0.0f);
    const glm::vec2 min = rect ? -rect->pivot * size : glm::vec2(0.0f);

    // Remembered so the end of the walk can undo what this node adds for its subtree.
    const std::size_t tintsBefore = tints.size();
    const TextInput* inputBefore = focusedInput;
    if (selectable) {
        // Pushed before drawing because the target may be this node's own graphic or one further
        // down. TintOf searches from the back, so the innermost control wins.
        if (const Graphic* target = selectable->TargetGraphic()) tints.push_back({target, selectable->StateTint()});
        if (auto* input = dynamic_cast<const TextInput*>(selectable); input && input->IsFocused()) focusedInput = input;
    }
    if (hasGraphic && rect) {
        for (const auto& component : node.components()) {
            auto* graphic = dynamic_cast<const Graphic*>(component.get());
            if (!graphic || !graphic->enabled()) continue;
            const glm::vec4 tint = TintOf(graphic);
            if (auto* image = dynamic_cast<const Image*>(graphic)) {
                glm::vec4 color = image->color * tint;
                color.a *= alpha;
                DrawImage(*image, m, min, size, color);
            } else if (auto* label = dynamic_cast<const Label*>(graphic)) {
                DrawLabel(*label, m, min, size, tint, alpha);
            }
        }
    }
    bool clipped = false;
    bool visible = true;
    // The clip is pushed after the node's own graphics, so a mask cuts its children but not
    // itself. If nothing of the rectangle is left, the children are skipped and nothing is pushed.
    if (mask && rect) {
        ClipRect clip;
        visible = MaskClip(m, min, size, clip);
        if (visible) {
            clips.push_back(clip);
            clipped = true;
        }
    }
    if (visible) {
        const glm::vec2 childParentSize = rect ? size : glm::vec2(0.0f);
        for (const auto& child : node.children()) Walk(*child, m, childParentSize, alpha);
    }
    // Pop only what was pushed, or the parent's clip would be lost for the siblings that follow.
    if (clipped) clips.pop_back();
    tints.resize(tintsBefore);
    focusedInput = inputBefore;
}

// Starts a walk partway down the scene by computing the matrix, size and alpha that the ancestors
// would have passed. The top node's own CanvasGroup is left to Walk, which would otherwise count
// it twice.
void UiRenderer::Impl::WalkTree(const Node& top) {
    const Node* parent = top.parent();
    const glm::mat4 parentMatrix = parent ? parent->LocalToWorldMatrix() : glm::mat4(1.0f);
    const float alpha = parent ? GroupAlpha(*parent) : 1.0f;
    Walk(top, parentMatrix, ParentSize(top), alpha);
}

void UiRenderer::Impl::FindCanvases(const Node& node) {
    if (!node.activeSelf()) return;
    // The search stops here even when the canvas is disabled, so canvases nested in a disabled one
    // stay hidden as well.
    if (auto* canvas = node.GetComponent<Canvas>()) {
        // A canvas inside another is part of that one's tree.
        if (canvas->enabled()) canvases.push_back({canvas, static_cast<int>(canvases.size())});
        return;
    }
    for (const auto& child : node.children()) FindCanvases(*child);
}

// Collects the topmost rectangles outside any Canvas; Walk reaches those nested below. Reads
// viewProjection, which must be set first.
void UiRenderer::Impl::FindWorldTrees(Node& node) {
    if (!node.activeSelf()) return;
    if (node.GetComponent<Canvas>()) return;
    if (node.GetComponent<RectTransform>()) {
        const glm::vec4 clip = viewProjection * glm::vec4(node.Position(), 1.0f);
        // A tree whose anchor is behind the eye shows nothing of itself.
        if (clip.w > 1e-4f) worldTrees.push_back({&node, clip.w});
        return;
    }
    for (const auto& child : node.children()) FindWorldTrees(*child);
}

UiRenderer::UiRenderer(gl::TextureCache& textures, FontOptions fontOptions)
    : textureCache(textures), fontLibrary(std::move(fontOptions)), impl(std::make_unique<Impl>(*this)) {}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it. Impl's destructor
// deletes GL objects, so the context must still be current.
UiRenderer::~UiRenderer() = default;

bool UiRenderer::Init(std::string& error) {
    if (!fontLibrary.Init(error)) return false;
    return impl->InitBatcher(error);
}

void UiRenderer::SetInlineSprites(std::vector<std::string> texturePaths) {
    impl->inlineSprites = std::move(texturePaths);
}

// The pointer leads into the text cache, keyed by the label's address, so don't hold it across
// later drawing.
const TextLayout* UiRenderer::LastLayout(const Label& label) const {
    auto it = impl->texts.find(&label);
    return it == impl->texts.end() ? nullptr : &it->second.layout;
}

void UiRenderer::RenderScreen(World& world, glm::ivec2 sizePx, gl::RenderStats& stats) {
    if (!fontLibrary.IsReady()) return;
    Impl& r = *impl;
    r.canvases.clear();
    r.FindCanvases(world.Root());
    // Stable by sortingOrder: equal orders keep tree order.
    std::sort(r.canvases.begin(), r.canvases.end(), [](const Impl::OrderedCanvas& a, const Impl::OrderedCanvas& b) {
        // std::sort is not stable by itself; comparing treeIndex on equal orders makes it so.
        if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
        return a.treeIndex < b.treeIndex;
    });
    // Two attempts at most: a frame that overfills the atlas each time would otherwise loop
    // forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        r.BeginPass(false, sizePx, glm::mat4(1.0f), world.time().UnscaledNow());
        const std::uint64_t generation = fontLibrary.Generation();
        for (const Impl::OrderedCanvas& entry : r.canvases) r.WalkTree(entry.canvas->node());
        // A full atlas was cleared while collecting: quads collected before
        // that point sample the old pages, so collect the frame again.
        if (fontLibrary.Generation() == generation) break;
    }
    // Vertices are already in world positions, which for canvases are pixels from the bottom left.
    // The wide depth range keeps nodes with a z offset or a tilt from being cut away.
    const glm::mat4 projection =
        glm::ortho(0.0f, static_cast<float>(r.sizePx.x), 0.0f, static_cast<float>(r.sizePx.y), -1.0e6f, 1.0e6f);
    r.Flush(projection, stats);
}

void UiRenderer::RenderWorldSpace(World& world, const glm::mat4& viewProjection, glm::ivec2 sizePx,
                                  gl::RenderStats& stats) {
    if (!fontLibrary.IsReady()) return;
    Impl& r = *impl;
    // Set ahead of BeginPass because FindWorldTrees needs it for the depths sorted below.
    r.viewProjection = viewProjection;
    r.worldTrees.clear();
    r.FindWorldTrees(world.Root());
    // Farthest first, so a nearer line is drawn over a farther one.
    std::sort(r.worldTrees.begin(), r.worldTrees.end(),
              [](const Impl::WorldTree& a, const Impl::WorldTree& b) { return a.depth > b.depth; });
    for (int attempt = 0; attempt < 2; ++attempt) {
        r.BeginPass(true, sizePx, viewProjection, world.time().UnscaledNow());
        const std::uint64_t generation = fontLibrary.Generation();
        for (const Impl::WorldTree& tree : r.worldTrees) r.WalkTree(*tree.node);
        if (fontLibrary.Generation() == generation) break;
    }
    r.Flush(viewProjection, stats);
}

}  // namespace sky
