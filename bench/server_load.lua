-- The load of bench/server_load.sh for wrk: top-ten reads ("top"), or a mix
-- of score posts and top-ten reads ("mix", POST_PERCENT of them posts), each
-- request with the session token of one of the benchmark's accounts, picked
-- at random. A post's score rises with every post of its thread, so almost
-- every post beats its account's best and costs the database a commit.
--
-- Environment: TOKENS (a file, one token a line), BOARD, MODE, POST_PERCENT.

local tokens = {}
local mode = os.getenv("MODE") or "top"
local postPercent = tonumber(os.getenv("POST_PERCENT") or "20")
local board = os.getenv("BOARD") or "_varnok"
local topPath = "/api/v1/leaderboards/" .. board .. "/top?page=1&perPage=10"
local scorePath = "/api/v1/leaderboards/" .. board .. "/scores"
local posts = 0
local nextThread = 1

function setup(thread)
    thread:set("threadNumber", nextThread)
    nextThread = nextThread + 1
end

function init(args)
    for line in io.lines(os.getenv("TOKENS")) do
        tokens[#tokens + 1] = line
    end
    math.randomseed(threadNumber * 7919)
end

function request()
    local headers = { ["Authorization"] = "Bearer " .. tokens[math.random(#tokens)] }
    if mode == "mix" and math.random(100) <= postPercent then
        posts = posts + 1
        headers["Content-Type"] = "application/json"
        local score = posts * 16 + threadNumber
        return wrk.format("POST", scorePath, headers, '{"score": "' .. score .. '"}')
    end
    return wrk.format("GET", topPath, headers)
end

function done(summary, latency, requests)
    local seconds = summary.duration / 1e6
    local errors = summary.errors
    io.write(string.format(
        "%s: %.0f requests/s, p50 %.3f ms, p99 %.3f ms, %d requests in %.1f s, non-2xx %d, socket errors %d\n",
        mode, summary.requests / seconds, latency:percentile(50) / 1000, latency:percentile(99) / 1000,
        summary.requests, seconds, errors.status, errors.connect + errors.read + errors.write + errors.timeout))
end
