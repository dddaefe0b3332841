# A bank simulation: accounts with a class hierarchy, custom exceptions,
# transfers that roll back on failure, a transaction log and a report.

class BankError(Exception):
    pass


class InsufficientFunds(BankError):
    def __init__(self, account, amount):
        super().__init__('account %s: cannot withdraw %d, balance %d' % (account.number, amount, account.balance))
        self.shortfall = amount - account.balance


class AccountFrozen(BankError):
    pass


class Account:
    next_number = 1000

    def __init__(self, owner, balance=0):
        if balance < 0:
            raise ValueError('negative opening balance')
        self.owner = owner
        self.balance = balance
        self.frozen = False
        self.number = Account.next_number
        Account.next_number += 1
        self.history = []

    def _check(self):
        if self.frozen:
            raise AccountFrozen('account %d is frozen' % self.number)

    def deposit(self, amount):
        self._check()
        if amount <= 0:
            raise ValueError('deposit must be positive')
        self.balance += amount
        self.history.append(('deposit', amount))

    def limit(self):
        return self.balance

    def withdraw(self, amount):
        self._check()
        if amount > self.limit():
            raise InsufficientFunds(self, amount)
        self.balance -= amount
        self.history.append(('withdraw', amount))

    def month_end(self):
        pass

    def __repr__(self):
        return '%s(%d, %r, %d)' % (type(self).__name__, self.number, self.owner, self.balance)


class Savings(Account):
    rate_permille = 15

    def month_end(self):
        interest = self.balance * self.rate_permille // 1000
        if interest:
            self.deposit(interest)


class Checking(Account):
    def __init__(self, owner, balance=0, overdraft=0):
        super().__init__(owner, balance)
        self.overdraft = overdraft

    def limit(self):
        return self.balance + self.overdraft

    def month_end(self):
        if self.balance < 0:
            fee = 5 + (-self.balance) // 20
            self.balance -= fee
            self.history.append(('fee', fee))


class Bank:
    def __init__(self):
        self.accounts = {}
        self.log = []

    def open(self, cls, *args, **kwargs):
        acct = cls(*args, **kwargs)
        self.accounts[acct.number] = acct
        return acct

    def transfer(self, src, dst, amount):
        a, b = self.accounts[src], self.accounts[dst]
        before = (a.balance, b.balance, len(a.history), len(b.history))
        try:
            a.withdraw(amount)
            b.deposit(amount)
        except BankError as e:
            a.balance, b.balance = before[0], before[1]
            del a.history[before[2]:]
            del b.history[before[3]:]
            self.log.append('FAILED %d->%d %d: %s' % (src, dst, amount, e))
            return False
        else:
            self.log.append('ok %d->%d %d' % (src, dst, amount))
            return True
        finally:
            self.log.append('  balances %d %d' % (a.balance, b.balance))

    def total(self):
        return sum(a.balance for a in self.accounts.values())


bank = Bank()
alice = bank.open(Savings, 'alice', 1000)
bob = bank.open(Checking, 'bob', 100, overdraft=200)
carol = bank.open(Account, 'carol')
print(alice, bob, carol)

for src, dst, amt in [(1000, 1001, 250), (1001, 1002, 500), (1001, 1002, 400),
                      (1002, 1000, 401), (1002, 1000, 400)]:
    print(bank.transfer(src, dst, amt), bank.total())
carol.frozen = True
print(bank.transfer(1000, 1002, 10))
carol.frozen = False

for bad in [lambda: carol.deposit(-5), lambda: bank.open(Account, 'dave', -1),
            lambda: bank.transfer(1000, 9999, 1), lambda: bob.withdraw(10 ** 6)]:
    try:
        bad()
    except InsufficientFunds as e:
        print('insufficient, short by', e.shortfall)
    except (ValueError, KeyError) as e:
        print(type(e).__name__, e.args)

for month in range(1, 4):
    for acct in bank.accounts.values():
        acct.month_end()
    print('month', month, sorted((a.number, a.balance) for a in bank.accounts.values()))

print('\n'.join(bank.log))
for acct in sorted(bank.accounts.values(), key=lambda a: a.number):
    kinds = {}
    for kind, amount in acct.history:
        kinds[kind] = kinds.get(kind, 0) + amount
    print('%-6s %-8s %6d  %s' % (acct.owner, type(acct).__name__, acct.balance, sorted(kinds.items())))
print(isinstance(alice, Account), isinstance(bob, Savings), issubclass(InsufficientFunds, BankError))
