// A Redis cluster of the caller's own: N redis-servers in cluster mode on free
// loopback ports, each with its temporary folder, the 16384 slots split
// evenly among them. Stopped when the object goes.
//
//   RedisCluster cluster(3);
//   if (!cluster.Start()) ...
//   cluster.OwnerOf(RedisKeySlot(BoardStreamKey("room")))   // index of the node
//   cluster.MoveSlot(slot, 2);   // as an operator resharding would
//   size_t r = cluster.AddReplica(0);      // a replica of node 0
//   cluster.Node(0).Stop(false); cluster.TakeOver(r, key);   // node 0 fails, r serves its slots
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/BoardAddress.h"
#include "tests/board/RedisServer.h"

namespace boardtest {

class RedisCluster {
public:
    explicit RedisCluster(size_t nodes = 3)
    {
        for (size_t i = 0; i < nodes; ++i)
            m_nodes.push_back(NewNode());
        for (size_t i = 0; i < nodes; ++i)
            m_owner.push_back({int(i * kRedisClusterSlots / nodes), int((i + 1) * kRedisClusterSlots / nodes) - 1});
    }

    // Starts the nodes, gives each its slots, joins them; true once every
    // node says the cluster is ok (within ten seconds).
    bool Start()
    {
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            if (!m_nodes[i]->Start())
                return false;
            if (m_nodes[i]->Run({"CLUSTER", "ADDSLOTSRANGE", std::to_string(m_owner[i].first),
                                 std::to_string(m_owner[i].second)})
                != "OK")
                return false;
            m_ids.push_back(m_nodes[i]->Run({"CLUSTER", "MYID"}));
        }
        for (size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_nodes[0]->Run({"CLUSTER", "MEET", "127.0.0.1", std::to_string(m_nodes[i]->Port()),
                                 std::to_string(m_busPorts[i])})
                != "OK")
                return false;
        }
        return WaitForAll([&](size_t i) {
            return m_nodes[i]->Run({"CLUSTER", "INFO"}).find("cluster_state:ok") != std::string::npos;
        });
    }

    size_t Size() const { return m_nodes.size(); }
    RedisServer& Node(size_t i) { return *m_nodes[i]; }
    RedisNode Address(size_t i) const { return RedisNode{"127.0.0.1", m_nodes[i]->Port()}; }
    RedisServer& Replica(size_t r) { return *m_replicas[r]; }

    // A new node that follows node `master`; its index among the replicas,
    // or SIZE_MAX when it did not join or catch up within ten seconds.
    size_t AddReplica(size_t master)
    {
        std::unique_ptr<RedisServer> replica = NewNode();
        if (!replica->Start()
            || replica->Run({"CLUSTER", "MEET", "127.0.0.1", std::to_string(m_nodes[0]->Port()),
                             std::to_string(m_busPorts[0])})
                   != "OK")
            return SIZE_MAX;
        RedisServer& node = *replica;
        const auto until = [](auto ok) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ok()) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return true;
        };
        // It must know the master before it can follow it.
        if (!until([&] { return node.Run({"CLUSTER", "REPLICATE", m_ids[master]}) == "OK"; })
            || !until([&] { return node.Run({"INFO", "replication"}).find("master_link_status:up") != std::string::npos; }))
            return SIZE_MAX;
        m_replicas.push_back(std::move(replica));
        m_replicaOf.push_back(master);
        return m_replicas.size() - 1;
    }

    // The replica takes its master's slots without the master's consent (the
    // master is gone); true once it answers for `key` (a key of those slots)
    // and every other running node sends askers for it there.
    bool TakeOver(size_t r, const std::string& key)
    {
        RedisServer& replica = *m_replicas[r];
        if (replica.Run({"CLUSTER", "FAILOVER", "TAKEOVER"}) != "OK")
            return false;
        const std::string movedTo = ":" + std::to_string(replica.Port());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::string own = replica.Run({"EXISTS", key});
            bool all = own == "0" || own == "1";
            for (size_t i = 0; i < m_nodes.size() && all; ++i) {
                if (i == m_replicaOf[r])
                    continue;
                const std::string answer = m_nodes[i]->Run({"EXISTS", key});
                all = answer.rfind("MOVED ", 0) == 0 && answer.size() > movedTo.size()
                      && answer.compare(answer.size() - movedTo.size(), movedTo.size(), movedTo) == 0;
            }
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    size_t OwnerOf(int slot) const
    {
        for (size_t i = 0; i < m_owner.size(); ++i) {
            if (m_moved.count(slot) ? m_moved.at(slot) == i : (slot >= m_owner[i].first && slot <= m_owner[i].second))
                return i;
        }
        return 0;
    }

    // A board name whose keys live on node `node` (names "PREFIX0", "PREFIX1", ...).
    std::string BoardOn(size_t node, const std::string& prefix) const
    {
        for (int k = 0;; ++k) {
            const std::string name = prefix + std::to_string(k);
            if (OwnerOf(RedisKeySlot(BoardStreamKey(name))) == node)
                return name;
        }
    }

    // The first half of moving a slot: `to` imports it, its owner migrates
    // it, and the keys go over. Until FinishMove, the owner answers ASK for
    // keys it no longer holds.
    bool StartMove(int slot, size_t to, const std::vector<std::string>& keys)
    {
        const size_t from = OwnerOf(slot);
        const std::string s = std::to_string(slot);
        if (m_nodes[to]->Run({"CLUSTER", "SETSLOT", s, "IMPORTING", m_ids[from]}) != "OK"
            || m_nodes[from]->Run({"CLUSTER", "SETSLOT", s, "MIGRATING", m_ids[to]}) != "OK")
            return false;
        std::vector<std::string> migrate{"MIGRATE", "127.0.0.1", std::to_string(m_nodes[to]->Port()), "", "0",
                                         "5000", "KEYS"};
        migrate.insert(migrate.end(), keys.begin(), keys.end());
        const std::string result = m_nodes[from]->Run(migrate);
        return result == "OK" || result == "NOKEY";
    }

    // The second half: every node learns the slot's new owner.
    bool FinishMove(int slot, size_t to)
    {
        const size_t from = OwnerOf(slot);
        const std::string s = std::to_string(slot);
        if (m_nodes[to]->Run({"CLUSTER", "SETSLOT", s, "NODE", m_ids[to]}) != "OK"
            || m_nodes[from]->Run({"CLUSTER", "SETSLOT", s, "NODE", m_ids[to]}) != "OK")
            return false;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            if (i != from && i != to && m_nodes[i]->Run({"CLUSTER", "SETSLOT", s, "NODE", m_ids[to]}) != "OK")
                return false;
        }
        m_moved[slot] = to;
        return true;
    }

private:
    std::unique_ptr<RedisServer> NewNode()
    {
        // The bus port is chosen too: the default (port + 10000) may be taken
        // or past 65535.
        m_busPorts.push_back(FreeLoopbackPort());
        return std::make_unique<RedisServer>(std::vector<std::string>{
            "--cluster-enabled", "yes", "--cluster-config-file", "nodes.conf", "--cluster-node-timeout", "5000",
            "--cluster-port", std::to_string(m_busPorts.back())});
    }

    template <class Ok>
    bool WaitForAll(Ok ok)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            bool all = true;
            for (size_t i = 0; i < m_nodes.size() && all; ++i)
                all = ok(i);
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::vector<std::unique_ptr<RedisServer>> m_nodes;
    std::vector<std::unique_ptr<RedisServer>> m_replicas;
    std::vector<size_t> m_replicaOf;   // each replica's master
    std::vector<std::pair<int, int>> m_owner;   // first and last slot of each node
    std::map<int, size_t> m_moved;              // slots moved since: their owner
    std::vector<std::string> m_ids;
    std::vector<int> m_busPorts;
};

} // namespace boardtest
