# A small object-oriented program: classes with inheritance, a property,
# a custom exception, f-strings, comprehensions and generators.
class Account:
    count = 0
    def __init__(self, owner, balance=0):
        self.owner = owner
        self._balance = balance
        Account.count += 1
    @property
    def balance(self):
        return self._balance
    def deposit(self, amount):
        if amount <= 0:
            raise ValueError('amount must be positive')
        self._balance += amount
        return self
    def withdraw(self, amount):
        if amount > self._balance:
            raise InsufficientFunds(self.owner, amount - self._balance)
        self._balance -= amount
        return self
    def __repr__(self):
        return f'{type(self).__name__}({self.owner!r}, {self._balance})'

class Savings(Account):
    rate = 3
    def add_interest(self):
        self.deposit(self._balance * self.rate // 100)

class InsufficientFunds(Exception):
    def __init__(self, who, short):
        super().__init__(who, short)
        self.who = who
        self.short = short

accounts = [Account('ann', 100), Savings('bob', 1000), Account('cy')]
accounts[0].deposit(50).withdraw(30)
accounts[1].add_interest()
try:
    accounts[2].withdraw(5)
except InsufficientFunds as e:
    print('short by', e.short, 'for', e.who)
try:
    accounts[2].deposit(-1)
except ValueError as e:
    print('error:', e)
print(accounts, Account.count)
print(sorted(accounts, key=lambda a: a.balance, reverse=True))
print({a.owner: a.balance for a in accounts if a.balance})
print(sum(a.balance for a in accounts), max(accounts, key=lambda a: a.balance).owner)
print(isinstance(accounts[1], Account), issubclass(Savings, Account), type(accounts[1]).__name__)
def running(xs):
    total = 0
    for x in xs:
        total += x
        yield total
print(list(running(a.balance for a in accounts)))
print('%-5s|%5d|%s' % ('x', 42, [1, 2]), '{:>6}'.format('r'), f'{3 * 7:04d}')
